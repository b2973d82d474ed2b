#include "replay/replay_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "support/target_program.h"

namespace replay_test {

using mzo::testing::TempDir;

namespace {

// A closed port on loopback: nothing answers there.
constexpr const char* kDeadBackend = "http://127.0.0.1:9/parse";
constexpr const char* kDeadStatic = "http://127.0.0.1:9/";

// What a recording depends on: the program, the tour's command files and the generated art
// (picture sizes are in the tree, sound lengths in the timing; the art's cache file changes
// with any asset). A record made by another build may not match the game any more.
std::string recordingKey() {
  std::string key;
  std::error_code ec;
  const char* build = std::getenv("MZO_BUILD_DIR");
  for (const std::string& file : {recorder().back(), sourceDir() + "/assets/tour/10_first_launch.jsonl",
                                  sourceDir() + "/assets/tour/20_second_launch.jsonl",
                                  std::string(build ? build : "build") + "/assets/.mzo-assets.cache"}) {
    auto size = std::filesystem::file_size(file, ec);
    auto time = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    key += file + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
  }
  return key;
}

}  // namespace

std::string sourceDir() {
  const char* dir = std::getenv("MZO_SOURCE_DIR");
  return dir ? dir : ".";
}

std::string binary() {
  const char* build = std::getenv("MZO_BUILD_DIR");
  return std::string(build ? build : "build") + "/bin/mzo";
}

std::vector<std::string> recorder() {
  const char* other = std::getenv("MZO_RECORDER");
  if (other && *other) return {other};
  return mzo::testing::targetCommand(binary());
}

Outcome runMzo(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env,
               std::chrono::seconds limit, const std::vector<std::string>& program) {
  int err[2];
  Outcome run;
  if (pipe(err) != 0) return run;
  const std::vector<std::string> command = program.empty() ? mzo::testing::targetCommand(binary()) : program;
  args.insert(args.begin(), command.begin(), command.end());
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("MZO_SEED");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    pollfd fd{err[0], POLLIN, 0};
    if (poll(&fd, 1, 200) > 0) {
      ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.err.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

std::string tail(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void writeLines(const std::string& path, const std::vector<std::string>& text) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& line : text) out << line << '\n';
}

Json::Value parse(const std::string& line) {
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(line);
  Json::parseFromStream(builder, in, &v, &errors);
  return v;
}

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

std::string entries(const std::string& folder) {
  std::string names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    names += it->path().filename().string() + " ";
  return names;
}

TempDir* ReplayTest::scratch_ = nullptr;
std::string ReplayTest::shared_;
bool ReplayTest::failed_ = false;
std::string ReplayTest::recorded_;

void ReplayTest::SetUpTestSuite() {
  scratch_ = new TempDir();
  std::filesystem::create_directories(replayTemp());
  const char* build = std::getenv("MZO_BUILD_DIR");
  shared_ = std::string(build ? build : "build") + "/replay-tour";
  std::filesystem::create_directories(shared_);
  int lock = open((shared_ + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  const std::string key = recordingKey();
  if (readFile(shared_ + "/key") != key) {
    std::error_code ec;
    std::filesystem::remove(shared_ + "/key", ec);
    std::filesystem::remove_all(shared_ + "/home", ec);
    failed_ = false;
    recorded_.clear();
    for (const char* launch : {"10_first_launch", "20_second_launch"}) {
      const std::string name = shared_ + "/" + launch;
      Outcome run = runMzo({"--headless", "--seed", "20261225", "--script", sourceDir() + "/assets/tour/" + launch + ".jsonl",
                            "--record", name + ".rec", "--final", name + ".final"},
                           {{"MZO_HOME", shared_ + "/home"}, {"MZO_SCREENSHOTS", scratch_->file("shots")}},
                           std::chrono::seconds(900), recorder());
      recorded_ += std::string(launch) + ": status " + std::to_string(run.status) + ", " + lastLine(run.err) + "\n";
      if (run.status != 0) failed_ = true;
    }
    if (!failed_) std::ofstream(shared_ + "/key") << key;
  }
  if (lock >= 0) close(lock);
}

void ReplayTest::TearDownTestSuite() {
  delete scratch_;
  scratch_ = nullptr;
}

void ReplayTest::SetUp() {
  ASSERT_FALSE(failed_) << "recording the tour failed (is the backend running? scripts/backend start):\n" << recorded_;
}

std::string ReplayTest::leftInTemp() {
  const std::string left = entries(replayTemp());
  std::error_code ec;
  std::filesystem::remove_all(replayTemp(), ec);
  std::filesystem::create_directories(replayTemp(), ec);
  return left;
}

Outcome ReplayTest::replay(const std::string& record, const std::string& final) {
  std::vector<std::string> args = {"--replay", record};
  if (!final.empty()) args.insert(args.end(), {"--final", final});
  return runMzo(args, {{"MZO_BACKEND_URL", kDeadBackend}, {"MZO_STATIC_URL", kDeadStatic},
                       {"MZO_HOME", path("must-stay-empty")}, {"TMPDIR", replayTemp()}});
}

}  // namespace replay_test
