// The DOS code page of the boards (code page 437) as UTF-8, for the web
// page and the ranking data, which a browser or a program reads as Unicode.
#ifndef BRINMOSS_BOARD_CODE_PAGE_H_
#define BRINMOSS_BOARD_CODE_PAGE_H_

#include <cstdint>
#include <string>

namespace brinmoss {

// Appends the UTF-8 form of `byte`: bytes 0 to 127 as themselves (the
// control bytes 0 to 31 and 127 too: what becomes of them is the caller's
// choice), bytes 128 to 255 as the characters code page 437 shows for them
// ("\x81" is U+00FC, "\xCD" U+2550, "\xFF" the no-break space U+00A0).
void appendUtf8(std::string& out, std::uint8_t byte);

}  // namespace brinmoss

#endif  // BRINMOSS_BOARD_CODE_PAGE_H_
