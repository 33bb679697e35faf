// Runs the built program on every fixture under tests/golden/ in a fresh
// working directory and compares every byte: standard output, the exit
// status, each file the fixture expects, and every other file left as it
// was. Boards' update rows must show a time within the run. A fixture's
// optional `env` file sets environment variables for its run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).generic_string()] =
          readFile(entry.path());
    }
  }
  return files;
}

// Runs the program in `dir` with standard input from /dev/null, standard
// output into `out` and the variables of `envFile` ("NAME=value" lines,
// @WORK@ standing for `dir`); returns the exit status.
int runIn(const fs::path& dir, const fs::path& out, const fs::path& envFile) {
  std::vector<std::pair<std::string, std::string>> variables;
  std::ifstream env(envFile);
  for (std::string line; std::getline(env, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (const auto at = value.find("@WORK@"); at != std::string::npos) {
      value.replace(at, 6, dir.string());
    }
    variables.emplace_back(line.substr(0, eq), value);
  }
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [name, value] : variables)
      setenv(name.c_str(), value.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(fd, 1);
    execl(BRINMOSS_BINARY, "brinmoss", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string stamp(std::time_t t, const char* format) {
  char text[32];
  std::tm local;
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Replaces the date and time of update rows with placeholders, checking
// that each lies within [start, end].
std::string maskUpdate(const std::string& board, std::time_t start,
                       std::time_t end) {
  static const std::regex kUpdate(
      "Updated: (\\d\\d-\\d\\d-\\d{4}) at (\\d\\d:\\d\\d:\\d\\d)");
  std::smatch match;
  if (!std::regex_search(board, match, kUpdate)) return board;
  const std::string seen = match[1].str() + " " + match[2].str();
  bool within = false;
  for (std::time_t t = start; t <= end + 1; ++t) {
    within = within || seen == stamp(t, "%m-%d-%Y %H:%M:%S");
  }
  EXPECT_TRUE(within) << "update row " << seen << " is not within the run";
  return match.prefix().str() + "Updated: @DATE@ at @TIME@" +
         match.suffix().str();
}

std::string maskAddresses(const std::string& text) {
  static const std::regex kAddress("at address [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_replace(text, kAddress, "at address @ADDR@");
}

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(GOLDEN_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, EveryByte) {
  const fs::path fixture = fs::path(GOLDEN_DIR) / GetParam();
  const fs::path work =
      fs::temp_directory_path() /
      ("brinmoss-golden-" + GetParam() + "-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "run");
  fs::copy(fixture / "input", work / "run", fs::copy_options::recursive);
  const auto before = treeOf(work / "run");

  const std::time_t start = std::time(nullptr);
  const int status = runIn(work / "run", work / "stdout", fixture / "env");
  const std::time_t end = std::time(nullptr);

  EXPECT_EQ(status, std::stoi(readFile(fixture / "expected" / "status")));
  EXPECT_EQ(maskAddresses(readFile(work / "stdout")),
            readFile(fixture / "expected" / "stdout"));

  const auto expected = treeOf(fixture / "expected" / "files");
  auto after = treeOf(work / "run");
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(after.count(name)) << name << " was not written";
    EXPECT_EQ(maskUpdate(after[name], start, end), bytes) << name;
    after.erase(name);
  }
  // Everything else is exactly as it was, and nothing new appeared.
  for (const auto& [name, bytes] : after) {
    ASSERT_TRUE(before.count(name)) << name << " was created";
    EXPECT_EQ(bytes, before.at(name)) << name << " was changed";
  }
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Golden, ::testing::ValuesIn(fixtureNames()),
    [](const ::testing::TestParamInfo<std::string>& fixture) {
      std::string name = fixture.param;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
