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
  // Writes the items of one line straight into the line being gathered,
  // keeping its end and column in hand; the console has them once done()
  // is called, or at the line end, which hands the line to the host.
  class LineWriter {
   public:
    explicit LineWriter(Console& console)
        : console_(console),
          at_(console.line_.get() + console.size_),
          end_(console.line_.get() + console.capacity_),
          column_(console.outputColumn_) {}
    int outputColumn() const { return column_; }
    // Bytes that hold no CR and no LF (holdsLineBreak is false), as write
    // would write them, without looking for a line break.
    void writeWithoutLineBreak(std::string_view bytes) {
      put(bytes);
      column_ += static_cast<int>(bytes.size());
    }
    // Any bytes, by the console byte rule.
    void write(std::string_view bytes) {
      done();
      console_.write(bytes);
      reload();
    }
    // CR LF, and the line to the host.
    void lineEnd() {
      put(std::string_view("\r\n", 2));
      column_ = 0;
      done();
      console_.flush();
      reload();
    }
    void done() {
      console_.size_ = static_cast<std::size_t>(at_ - console_.line_.get());
      console_.outputColumn_ = column_;
    }

   private:
    void put(std::string_view bytes) {
      if (bytes.size() > static_cast<std::size_t>(end_ - at_)) [[unlikely]] {
        done();
        console_.grow(console_.size_ + bytes.size());
        reload();
      }
      scan::copy(at_, reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
      at_ += bytes.size();
    }
    void reload() {
      at_ = console_.line_.get() + console_.size_;
      end_ = console_.line_.get() + console_.capacity_;
      column_ = console_.outputColumn_;
    }

    Console& console_;
    unsigned char* at_;
    unsigned char* end_;
    int column_;
  };
  // Whether nothing waits to be handed to the host and the column is 0: a
  // whole line written now starts a line of its own.
  bool idle() const { return size_ == 0 && outputColumn_ == 0; }
  // A whole line while idle: bytes that hold no CR and no LF and end by
  // column 80, then CR LF, all in `line`. Handed to the host as it is, as
  // the line end would hand it over; the column stays 0.
  void writeWholeLine(std::string_view line) { host_.writeConsole(line); }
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
  [[gnu::noinline, gnu::cold]] void grow(std::size_t size);

  Host& host_;
  // The bytes of the line being written.
  std::unique_ptr<unsigned char[]> line_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  int outputColumn_ = 0;
};

}  // namespace brinmoss

#endif  // BRINMOSS_TEXTIO_CONSOLE_H_
