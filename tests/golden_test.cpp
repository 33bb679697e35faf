// Runs the built program on every fixture under tests/golden/ in a fresh
// working directory and compares every byte: standard output, the exit
// status, each file the fixture expects, and every other file left as it
// was. Boards' update rows must show a time within the run. A fixture's
// optional `env` file sets environment variables for its run.
//
// A report's address stands in a fixture as @ADDR:site@. Each fixture
// records the addresses it saw by site in GOLDEN_ADDRESS_DIR and checks
// them against the records of the other fixtures of the same build: one
// site, one address; two sites, two addresses. CI compares the records of
// different builds.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

#ifdef _WIN32
int processId() { return _getpid(); }

// Paths that CMake gave in the build machine's form ("/work/...") are on
// wine's drive Z:.
std::string hostPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

int spawn(const fs::path& dir, const fs::path& out,
          const Variables& variables) {
  for (const auto& [name, value] : variables)
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in =
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE errors =
      CreateFileA((out.string() + ".err").c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const std::string program = hostPath(BRINMOSS_BINARY);
  std::string command = "\"" + program + "\"";
  DWORD status = 1000;
  if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, dir.string().c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(in);
  CloseHandle(output);
  CloseHandle(errors);
  for (const auto& [name, value] : variables)
    SetEnvironmentVariableA(name.c_str(), nullptr);
  return static_cast<int>(status);
}

void localTime(std::time_t t, std::tm* local) { localtime_s(local, &t); }
#else
int processId() { return getpid(); }

std::string hostPath(const std::string& path) { return path; }

int spawn(const fs::path& dir, const fs::path& out,
          const Variables& variables) {
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [name, value] : variables)
      setenv(name.c_str(), value.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((out.string() + ".err").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    dup2(in, 0);
    dup2(fd, 1);
    execl(BRINMOSS_BINARY, "brinmoss", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void localTime(std::time_t t, std::tm* local) { localtime_r(&t, local); }
#endif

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

// Runs the program in `dir` with standard input from the null device,
// standard output into `out` and the variables of `envFile` ("NAME=value"
// lines, @WORK@ standing for `dir`); returns the exit status.
int runIn(const fs::path& dir, const fs::path& out, const fs::path& envFile) {
  Variables variables;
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
  return spawn(dir, out, variables);
}

std::string stamp(std::time_t t, const char* format) {
  char text[32];
  std::tm local;
  localTime(t, &local);
  std::strftime(text, sizeof text, format, &local);
  return text;
}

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

// The sites that `expected` names, in order, and its text with each
// replaced by @ADDR@.
std::vector<std::string> sitesOf(std::string& expected) {
  static const std::regex kSite("@ADDR:([a-z0-9-]+)@");
  std::vector<std::string> sites;
  for (std::sregex_iterator it(expected.begin(), expected.end(), kSite), end;
       it != end; ++it) {
    sites.push_back((*it)[1].str());
  }
  expected = std::regex_replace(expected, kSite, "@ADDR@");
  return sites;
}

// The addresses that `actual` shows, in order, and its text with each
// replaced by @ADDR@.
std::vector<std::string> addressesOf(std::string& actual) {
  static const std::regex kAddress("at address ([0-9A-F]{4}:[0-9A-F]{4})");
  std::vector<std::string> addresses;
  for (std::sregex_iterator it(actual.begin(), actual.end(), kAddress), end;
       it != end; ++it) {
    addresses.push_back((*it)[1].str());
  }
  actual = std::regex_replace(actual, kAddress, "at address @ADDR@");
  return addresses;
}

// Which build of the program made a record: records of another build are
// left alone.
std::string buildStamp() {
  const fs::path binary = hostPath(BRINMOSS_BINARY);
  return std::to_string(fs::file_size(binary)) + "-" +
         std::to_string(fs::last_write_time(binary).time_since_epoch().count());
}

using SiteAddresses = std::map<std::string, std::string>;

// The records of this build's other fixtures: fixture -> site -> address.
std::map<std::string, SiteAddresses> otherRecords(const fs::path& dir,
                                                  const std::string& self) {
  std::map<std::string, SiteAddresses> records;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == self || entry.path().extension() == ".tmp") continue;
    std::ifstream in(entry.path());
    std::string stamp;
    if (!std::getline(in, stamp) || stamp != buildStamp()) continue;
    for (std::string site, address; in >> site >> address;)
      records[name][site] = address;
  }
  return records;
}

// Records what this fixture saw, then checks it against the others.
void recordAddresses(const std::string& fixture, const SiteAddresses& seen) {
  const fs::path dir = hostPath(GOLDEN_ADDRESS_DIR);
  fs::create_directories(dir);
  const fs::path temporary = dir / (fixture + ".tmp");
  {
    std::ofstream out(temporary);
    out << buildStamp() << "\n";
    for (const auto& [site, address] : seen)
      out << site << " " << address << "\n";
  }
  // On Windows a record that another fixture is reading at that moment
  // cannot be replaced: the rename is tried again while that lasts.
  for (int tries = 1;; ++tries) {
    std::error_code refused;
    fs::rename(temporary, dir / fixture, refused);
    if (!refused) break;
    ASSERT_LT(tries, 100) << refused.message();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const auto& [other, sites] : otherRecords(dir, fixture)) {
    for (const auto& [site, address] : seen) {
      for (const auto& [otherSite, otherAddress] : sites) {
        if (site == otherSite) {
          EXPECT_EQ(address, otherAddress)
              << "site " << site << " is at " << address << " in fixture "
              << fixture << " but at " << otherAddress << " in fixture "
              << other;
        } else {
          EXPECT_NE(address, otherAddress)
              << "site " << site << " of fixture " << fixture << " and site "
              << otherSite << " of fixture " << other << " share the address "
              << address;
        }
      }
    }
  }
}

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(hostPath(GOLDEN_DIR))) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, EveryByte) {
  const fs::path fixture = fs::path(hostPath(GOLDEN_DIR)) / GetParam();
  const fs::path work =
      fs::temp_directory_path() /
      ("brinmoss-golden-" + GetParam() + "-" + std::to_string(processId()));
  fs::remove_all(work);
  fs::create_directories(work / "run");
  fs::copy(fixture / "input", work / "run", fs::copy_options::recursive);
  const auto before = treeOf(work / "run");

  const std::time_t start = std::time(nullptr);
  const int status = runIn(work / "run", work / "stdout", fixture / "env");
  const std::time_t end = std::time(nullptr);

  EXPECT_EQ(status, std::stoi(readFile(fixture / "expected" / "status")));
  // A run without arguments writes nothing to standard error.
  EXPECT_EQ(readFile(work / "stdout.err"), "");
  std::string stdoutBytes = readFile(work / "stdout");
  std::string expectedStdout = readFile(fixture / "expected" / "stdout");
  const std::vector<std::string> addresses = addressesOf(stdoutBytes);
  const std::vector<std::string> sites = sitesOf(expectedStdout);
  EXPECT_EQ(stdoutBytes, expectedStdout);
  if (addresses.size() == sites.size()) {
    SiteAddresses seen;
    for (std::size_t i = 0; i < sites.size(); ++i)
      seen[sites[i]] = addresses[i];
    recordAddresses(GetParam(), seen);
  }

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
