// The floor for the benchmark: the least a program can do to produce the
// same bytes. It reads the configuration and the roster in 512-byte
// blocks, writes one console line per write, and writes both boards in
// 512-byte blocks, with none of the line, zone or failure rules.
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Gathers the file in blocks of at most 512 bytes. A file that cannot be opened gives an empty
// string, just as an empty file does, because the loop tests fd before it reads.
std::string readAll(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  char block[512];
  for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(n));
  }
  if (fd >= 0) close(fd);
  return bytes;
}

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line. Empty lines between pairs
// are kept, but a final CR LF adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give a and b.
std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    out.push_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) out.push_back(bytes.substr(start));
  return out;
}

void say(const std::string& line) {
  // Text and line end are joined first, so that a console line takes one write call, not two.
  const std::string bytes = line + "\r\n";
  if (write(1, bytes.data(), bytes.size()) < 0) return;
}

void writeBoard(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A board of 1300 bytes goes out as writes of 512, 512 and 276 bytes.
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    if (write(fd, bytes.data() + at,
              std::min<std::size_t>(512, bytes.size() - at)) < 0)
      break;
  }
  close(fd);
}

std::string stamp() {
  // The formatted stamp takes 22 characters and its terminating null, which fits in 32.
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%m-%d-%Y at %H:%M:%S", &local);
  return text;
}

}  // namespace

int main() {
  for (const char* line :
       {"Brinmoss.EXE ver 2.0", "by Dobrecht, 1-13-91", " ",
        "Generates Scoreboard for Tarnhold.", " ", "Reading in Config File"}) {
    say(line);
  }
  const auto config = lines(readAll("Brinmoss.CFG"));
  say("Use ANSI: " + config[3]);
  say(" ");
  say("Reading in Players");
  const auto roster = lines(readAll(config[0]));
  // A player is two lines, score before name: player 1 has its score at index 0 and its name at
  // index 1. Five lines give two players, the odd one being ignored.
  const std::size_t count = roster.size() / 2;
  for (std::size_t k = 1; k <= count; ++k)
    say("Processing User #: " + std::to_string(k) + " ");
  say(" ");
  say("Deleting Old ANSI Scoreboard");
  const std::string esc = "\x1b";
  std::string ansi = esc + "[0;1m\r\n\r\n" + esc +
                     "[31mTarnhold Scoreboard\r\n" + esc +
                     "[31mUpdated: " + stamp() + "\r\n\r\n" + esc +
                     "[32mScoreboard Generator by Dobrecht\r\n\r\n";
  for (std::size_t k = 1; k <= count; ++k) {
    // Progress lines go out while the board's text is still gathering in memory; its file is
    // opened only after the loop.
    say("Writing ANSI User #: " + std::to_string(k) + " ");
    ansi += esc + "[33m# " + std::to_string(k) + " " + esc + "[34m" +
            roster[2 * k - 1] + esc + "[33m with a score of " + esc + "[34m" +
            roster[2 * k - 2] + "\r\n";
  }
  ansi += "\r\n" + esc + "[32mPress <ENTER> to continue.            \x01\r\n";
  writeBoard(config[1], ansi);
  say(" ");
  say("Deleting ASCII Old Scoreboard");
  // The clock is read again here, so the two boards can carry different times.
  std::string plain = "\r\nTarnhold Scoreboard\r\nUpdated: " + stamp() +
                      "\r\n\r\nScoreboard Generator by Dobrecht\r\n\r\n";
  for (std::size_t k = 1; k <= count; ++k) {
    say("Writing ASCII User #: " + std::to_string(k) + " ");
    plain += "# " + std::to_string(k) + " " + roster[2 * k - 1] +
             " with a score of " + roster[2 * k - 2] + "\r\n";
  }
  plain += "\r\nPress <ENTER> to continue.  \x01\r\n";
  writeBoard(config[2], plain);
  say(" ");
  say("That's All Folks!");
  return 0;
}
