// The console: the process's standard output, with its output column and
// the console byte rule. Nothing written here can fail or end a run; bytes
// the host cannot write are lost.
//
// Bytes are gathered per line and handed to the host at every line end, so
// each line reaches standard output before the run does anything that can
// block or fail.
#ifndef BRINMOSS_TEXTIO_CONSOLE_H_
#define BRINMOSS_TEXTIO_CONSOLE_H_

#include <memory>
#include <string_view>

#include "host/host.h"
#include "textio/byte_scan.h"

namespace brinmoss {

class Console {
 public:
  explicit Console(Host& host);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The console byte rule: every byte unchanged, except that a CR and an
  // LF are each written as CR LF and set the column to 0.
  void write(std::string_view bytes);
  // Every byte exactly as given (the CONS: device); a CR or an LF sets
  // the column to 0.
  void writeRaw(std::string_view bytes);
  // CR LF.
  void lineEnd();
  // Bytes that hold no CR and no LF (holdsLineBreak is false), as write
  // would write them, without looking for a line break.
  void writeWithoutLineBreak(std::string_view bytes) {
    outputColumn_ += static_cast<int>(bytes.size());
    put(bytes);
  }
  // Whether `bytes` holds a CR or an LF.
  static bool holdsLineBreak(std::string_view bytes);
  // Hands what waits to the host now (before a report or a prompt).
  void flush();
  // Clears the display and homes the cursor; nothing when standard output
  // is redirected.
  void clearScreen(bool outputIsDisplay);

  // The bytes written since the last line end.
  int outputColumn() const { return outputColumn_; }

 private:
  // Adds `bytes` to the line being gathered.
  // The line's size is stored before the copy, whose bytes could be
  // taken to overwrite it, so that it is not read again after it.
  void put(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) grow(size_ + bytes.size());
    unsigned char* const to = line_.get() + size_;
    size_ += bytes.size();
    scan::copy(to, reinterpret_cast<const unsigned char*>(bytes.data()),
               bytes.size());
  }
  void grow(std::size_t size);

  Host& host_;
  // The bytes of the line being written.
  std::unique_ptr<unsigned char[]> line_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  int outputColumn_ = 0;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CONSOLE_H_
