#include "board/web_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "board/code_page.h"
#include "textio/text.h"

namespace brinmoss {
namespace {

// A roster of (score, name) records and its ranking in roster order.
struct Board {
  explicit Board(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
      RosterEntry& entry = roster.fill(static_cast<std::int16_t>(k + 1));
      entry.scoreText = makeText(store, rows[k].first);
      entry.nameText = makeText(store, rows[k].second);
      const int number = static_cast<int>(k + 1);
      ranking.players.push_back(
          {number, number, &roster.slot(static_cast<std::int16_t>(number))});
    }
    ranking.updated = {2027, 1, 4, 9, 5, 3, 3600};
  }
  TextStore store;
  Roster roster;
  Ranking ranking;
};

// The block's text as a browser shows it: tags out, entities resolved.
std::string shownText(const std::string& page) {
  const std::size_t from = page.find("<pre>\n") + 6;
  const std::string block = page.substr(from, page.find("</pre>") - from);
  const std::string tagless =
      std::regex_replace(block, std::regex("<[^>]*>"), "");
  std::string text;
  for (std::size_t at = 0; at < tagless.size(); ++at) {
    bool entity = false;
    for (const auto& [name, c] :
         {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
      if (tagless.compare(at, std::string_view(name).size(), name) == 0) {
        text += c;
        at += std::string_view(name).size() - 1;
        entity = true;
        break;
      }
    }
    if (!entity) text += tagless[at];
  }
  return text;
}

TEST(CodePage, UpperHalfIsTheCharactersOfTheDosCodePage) {
  std::string out;
  for (const char c : std::string("J\x94rg \x8Esa \xCD\xB0\xE1\xFF"))
    appendUtf8(out, static_cast<std::uint8_t>(c));
  EXPECT_EQ(out, "Jörg Äsa ═░ß\u00A0");
  // Each byte of the upper half is one character of its own, none of them
  // a control character.
  std::vector<std::string> seen;
  for (int byte = 128; byte < 256; ++byte) {
    std::string one;
    appendUtf8(one, static_cast<std::uint8_t>(byte));
    ASSERT_GE(one.size(), 2u) << byte;
    EXPECT_GE(static_cast<unsigned char>(one[0]), 0xC2u) << byte;
    for (const std::string& other : seen) EXPECT_NE(one, other) << byte;
    seen.push_back(one);
  }
}

TEST(WebPage, ShowsThePlainBoardsRowsWithoutTheClosingPrompt) {
  Board board({{"9120", "J\x81rgen \x1b[35mM\x94ller\x1b[0;1m"},
               {"780",
                "Bell\x07 Tab\tForm\x0c"
                "Feed"}});
  const std::string page = webPage(board.ranking);
  EXPECT_EQ(shownText(page),
            "\n"
            "Tarnhold Scoreboard\n"
            "Updated: 01-04-2027 at 09:05:03\n"
            "\n"
            "Scoreboard Generator by Dobrecht\n"
            "\n"
            "# 1 Jürgen Möller with a score of 9120\n"
            "# 2 Bell TabFormFeed with a score of 780\n"
            "\n");
  EXPECT_EQ(page.find("Press"), std::string::npos);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<title>Tarnhold Scoreboard</title>"), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" "
                      "content=\"default-src 'none'; style-src "
                      "'unsafe-inline'\">"),
            std::string::npos);
  // One style, nothing that a browser would fetch or run.
  EXPECT_EQ(page.find("<style>"), page.rfind("<style>"));
  for (const char* word : {"<script", "<link", "<img", "src=", "href=", "url("})
    EXPECT_EQ(page.find(word), std::string::npos) << word;
}

TEST(WebPage, HostileNamesAreTextInElementContentAlone) {
  Board board({{"<b>1</b>", "</pre><script>alert(1)</script>"},
               {"&amp;", "\"&'<>"},
               {"2", "\" onmouseover=\"x\x1b[31m<span class=\"c1\">"}});
  const std::string page = webPage(board.ranking);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  const std::string shown = shownText(page);
  EXPECT_NE(shown.find("# 1 </pre><script>alert(1)</script> with a score of "
                       "<b>1</b>\n"),
            std::string::npos);
  EXPECT_NE(shown.find("# 2 \"&'<> with a score of &amp;\n"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;/pre&gt;&lt;script&gt;"), std::string::npos);
  // Every tag of the block is a span of the page's own classes, or its end.
  const std::size_t from = page.find("<pre>");
  const std::string block = page.substr(from, page.find("</pre>") - from + 6);
  const std::regex tag("<[^>]*>");
  const std::regex own(
      R"(<pre>|</pre>|</span>|<span class="(c\d+|g\d)( g\d)?">)");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), tag);
       it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(std::regex_match(it->str(), own)) << it->str();
}

// The name of a player on a board that is bold from its first row, as the
// page writes it.
TEST(WebPage, ColoursOfTheBoardAndOfNames) {
  const struct {
    std::string name;
    std::string html;  // what the page holds after the number's span
  } cases[] = {
      {"Blue", "<span class=\"c12\">Blue</span>"},  // the board's bold blue
      {"\x1b[35mOdda", "<span class=\"c13\">Odda</span>"},
      {"\x1b[22;31mRed", "<span class=\"c1\">Red</span>"},
      {"\x1b[0mPlain", "Plain<span class=\"c3\">"},
      {"\x1b[mPlain", "Plain<span class=\"c3\">"},
      {"\x1b[39mWhite", "<span class=\"c15\">White</span>"},
      {"\x1b[1;44mOnBlue", "<span class=\"c12 g4\">OnBlue</span>"},
      {"\x1b[0;42mOnGreen", "<span class=\"g2\">OnGreen</span>"},
      {"\x1b[5;7;31mBlink", "<span class=\"c9\">Blink</span>"},
      // An extended colour's values are no colours of their own.
      {"\x1b[38;5;31mIndexed", "<span class=\"c12\">Indexed</span>"},
      {"\x1b[48;2;1;40;3mTrue", "<span class=\"c12\">True</span>"},
      // Other sequences, a lone ESC and other control bytes show nothing.
      {"\x1b[2JCleared", "<span class=\"c12\">Cleared</span>"},
      {"\x1b[?1mPrivate", "<span class=\"c12\">Private</span>"},
      {"\x1b[31:1mSub", "<span class=\"c12\">Sub</span>"},
      {"\x1bQLone", "<span class=\"c12\">QLone</span>"},
      {"\x1b[3", "<span class=\"c12\">[3</span>"},
      {"A\x01\x07\x0d\x0a\x7f"
       "B",
       "<span class=\"c12\">AB</span>"},
      {"\x1b[0000000000000000000032mZeros", "<span class=\"c10\">Zeros</span>"},
      {"\x1b[99999999999999999999mHuge", "<span class=\"c12\">Huge</span>"},
  };
  for (const auto& c : cases) {
    Board board({{"1", c.name}});
    const std::string page = webPage(board.ranking);
    const std::string number = "<span class=\"c11\"># 1 </span>";
    const std::size_t at = page.find(number);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(page.substr(at + number.size(), c.html.size()), c.html) << c.name;
  }
}

// A name ended by ESC[0;1m leaves the next rows bold; one ended by ESC[0m
// does not, as a terminal shows the board.
TEST(WebPage, BoldCarriesOverRowsAsOnATerminal) {
  for (const auto& [end, next] :
       {std::pair{"\x1b[0;1m", "<span class=\"c11\"># 2 </span>"},
        std::pair{"\x1b[0m", "<span class=\"c3\"># 2 </span>"}}) {
    Board board(
        {{"1200", std::string("\x1b[1;33mGoldie") + end}, {"900", "Next One"}});
    EXPECT_NE(webPage(board.ranking).find(next), std::string::npos) << next;
  }
}

}  // namespace
}  // namespace brinmoss
