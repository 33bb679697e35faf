// The console: the process's standard output, with its output column and
// the console byte rule. Nothing written here can fail or end a run; bytes
// the host cannot write are lost.
//
// Bytes are gathered per line and handed to the host at every line end, so
// each line reaches standard output before the run does anything that can
// block or fail.
#ifndef BRINMOSS_TEXTIO_CONSOLE_H_
#define BRINMOSS_TEXTIO_CONSOLE_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace brinmoss {

class Console {
 public:
  static constexpr int kWidth = 80;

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
  // Hands what waits to the host now (before a report or a prompt).
  void flush();
  // Clears the display and homes the cursor; nothing when standard output
  // is redirected.
  void clearScreen(bool outputIsDisplay);

  // The bytes written since the last line end.
  int column() const { return column_; }

 private:
  Host& host_;
  std::string pending_;  // bytes of the line being written
  int column_ = 0;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CONSOLE_H_
