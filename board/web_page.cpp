#include "board/web_page.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "board/boards.h"
#include "board/code_page.h"
#include "board/escape_sequences.h"
#include "textio/text.h"
#include "textio/value_text.h"

namespace brinmoss {

namespace {

constexpr char kEscape = 27;
constexpr int kDefaultColour = 7;  // light grey, on black

// The eight colours (30 to 37), then their bright forms, which bold
// selects: the colours of a colour text screen.
constexpr std::string_view kStyle =
    "body{margin:0;background:#000}"
    "pre{margin:0;padding:1em;background:#000;color:#aaa}"
    ".c0{color:#000}.c1{color:#a00}.c2{color:#0a0}.c3{color:#a50}"
    ".c4{color:#00a}.c5{color:#a0a}.c6{color:#0aa}.c7{color:#aaa}"
    ".c8{color:#555}.c9{color:#f55}.c10{color:#5f5}.c11{color:#ff5}"
    ".c12{color:#55f}.c13{color:#f5f}.c14{color:#5ff}.c15{color:#fff}"
    ".g1{background:#a00}.g2{background:#0a0}.g3{background:#a50}"
    ".g4{background:#00a}.g5{background:#a0a}.g6{background:#0aa}"
    ".g7{background:#aaa}";

void appendEscaped(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      appendUtf8(out, byte);
  }
}

// What the SGR sequences so far select.
struct Look {
  int colour = kDefaultColour;
  bool bold = false;
  int background = 0;
  bool operator==(const Look&) const = default;
  bool plain() const { return *this == Look{}; }
};

// The parameters of an SGR sequence (ESC "[" digits and ";" "m"); nothing
// for any other sequence. An empty parameter is 0.
std::vector<unsigned> sgrParameters(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[1] != '[' || sequence.back() != 'm')
    return {};
  std::vector<unsigned> parameters{0};
  for (const char c : sequence.substr(2, sequence.size() - 3)) {
    if (c == ';') {
      parameters.push_back(0);
    } else if (c >= '0' && c <= '9') {
      unsigned& value = parameters.back();
      value =
          value > 9999 ? value : value * 10 + static_cast<unsigned>(c - '0');
    } else {
      return {};  // a private parameter, a sub-parameter, an intermediate
    }
  }
  return parameters;
}

void applySgr(Look& look, const std::vector<unsigned>& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const unsigned p = parameters[i];
    if (p == 0) {
      look = Look{};
    } else if (p == 1) {
      look.bold = true;
    } else if (p == 22) {
      look.bold = false;
    } else if (p >= 30 && p <= 37) {
      look.colour = static_cast<int>(p - 30);
    } else if (p == 39) {
      look.colour = kDefaultColour;
    } else if (p >= 40 && p <= 47) {
      look.background = static_cast<int>(p - 40);
    } else if (p == 49) {
      look.background = 0;
    } else if ((p == 38 || p == 48) && i + 1 < parameters.size()) {
      // An extended colour: its values are no parameters of their own.
      if (parameters[i + 1] == 5) {
        i += 2;
      } else if (parameters[i + 1] == 2) {
        i += 4;
      }
    }
  }
}

// The rows of a board, as HTML: text in spans of the classes that its look
// selects, one line a row.
class HtmlRows {
 public:
  explicit HtmlRows(std::string& out) : out_(out) {}

  // A row of the board: its text shown, its sequences taken.
  void row(std::string_view bytes) {
    take(bytes, true);
    if (inSpan_) out_ += "</span>";
    inSpan_ = false;
    out_ += '\n';
  }
  // A row that only sets the look (the colour board's first row).
  void settle(std::string_view bytes) { take(bytes, false); }

 private:
  void take(std::string_view bytes, bool shown) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes[at]);
      if (byte == kEscape) {
        const std::size_t length = escapeSequenceLength(bytes, at);
        applySgr(look_, sgrParameters(bytes.substr(at, length)));
        at += length;
        continue;
      }
      ++at;
      if (byte < 32 || byte == 127 || !shown) continue;
      if (inSpan_ ? look_ != spanLook_ : !look_.plain()) open();
      appendEscaped(out_, byte);
    }
  }
  void open() {
    if (inSpan_) out_ += "</span>";
    inSpan_ = !look_.plain();
    spanLook_ = look_;
    if (!inSpan_) return;
    out_ += "<span class=\"";
    if (look_.bold || look_.colour != kDefaultColour) {
      out_ += 'c';
      out_ += std::to_string(look_.colour + (look_.bold ? 8 : 0));
    }
    if (look_.background != 0) {
      if (out_.back() != '"') out_ += ' ';
      out_ += 'g';
      out_ += std::to_string(look_.background);
    }
    out_ += "\">";
  }

  std::string& out_;
  Look look_;
  bool inSpan_ = false;
  Look spanLook_;
};

}  // namespace

std::string webPage(const Ranking& ranking) {
  std::array<std::string, 4> palette;
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = std::string(1, kEscape) + std::string(kPaletteLiterals[i]);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<title>";
  for (const char c : kTitleRow)
    appendEscaped(page, static_cast<std::uint8_t>(c));
  page += "</title>\n<style>";
  page += kStyle;
  page +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      // A line end right after <pre> is no part of its text: the second one
      // is the board's empty first row.
      "<pre>\n";
  HtmlRows rows(page);
  // The colour board's rows, as the plain board's update row shows them.
  rows.settle(std::string(1, kEscape) + std::string(kBoldSetting));
  rows.row("");
  rows.row(palette[kRed] + std::string(kTitleRow));
  {
    TextStore store;  // for the texts of the date and the time alone
    const Text date = dateText(store, ranking.updated);
    const Text time = timeText(store, ranking.updated);
    rows.row(palette[kRed] + std::string(kUpdatedWords) +
             std::string(date.bytes()) + std::string(kAtWords) +
             std::string(time.bytes()));
  }
  rows.row("");
  rows.row(palette[kGreen] + std::string(kCreditRow));
  rows.row("");
  std::string row;
  for (const RankedPlayer& player : ranking.players) {
    row = palette[kYellow];
    row += '#';
    row += numberText(static_cast<Number>(player.rank)).bytes();
    row += palette[kBlue];
    row += player.entry->nameText.bytes();
    row += palette[kYellow];
    row += kScoreWords;
    row += palette[kBlue];
    row += player.entry->scoreText.bytes();
    rows.row(row);
  }
  rows.row("");
  page +=
      "</pre>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

}  // namespace brinmoss
