#pragma once
// build/bin/mzo as a child under the automation shell: one command line in, one answer line
// out, killed with SIGKILL when asked (or when the object goes). For tests of what survives a kill.
// Safe to start from several threads at once. A test that may write to a child that has gone
// ignores SIGPIPE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <json/value.h>

#include "services/dispather.h"

namespace mzo::testing {

class GameProcess {
 public:
  struct Options {
    std::vector<std::pair<std::string, std::string>> env;  // set in the child, after MZO_HOME
    std::string stderrPath;                                // appended to; /dev/null when empty
  };

  // `args` follow "--headless --script -" (e.g. {"--scene", "dialogs"}).
  GameProcess(const std::string& home, std::vector<std::string> args) : GameProcess(home, std::move(args), Options{}) {}
  GameProcess(const std::string& home, std::vector<std::string> args, const Options& options) {
    int in[2], out[2];
    // Close-on-exec: a sibling started from another thread must not hold these pipes open.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    const char* build = std::getenv("MZO_BUILD_DIR");
    std::string binary = std::string(build ? build : "build") + "/bin/mzo";
    args.insert(args.begin(), {binary, "--headless", "--script", "-"});
    // Everything the child needs is built before fork: between fork and exec only
    // async-signal-safe calls, since other threads may hold the allocator's locks.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["MZO_HOME"] = home;
    env["SDL_AUDIODRIVER"] = "dummy";
    for (const auto& [name, value] : options.env) env[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = options.stderrPath.empty() ? "/dev/null" : options.stderrPath;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess() { kill(); }

  pid_t pid() const { return pid_; }

  // Writes one command line without waiting for its answer; false when the child is gone.
  bool post(const std::string& line) {
    std::string text = line + "\n";
    return pid_ > 0 && write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The next answer line, waiting at most `ms` milliseconds; false on time-out or end of output.
  bool answer(std::string& line, int ms) {
    line.clear();
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      pollfd p{from_, POLLIN, 0};
      if (from_ < 0 || poll(&p, 1, ms) <= 0) return false;
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  Json::Value send(const std::string& line) {
    std::string answer;
    if (!post(line) || !this->answer(answer, -1)) return {};
    return Dispather::parse(answer);
  }
  // The "settings" command's answer and the key → value map it lists.
  std::map<std::string, std::string> settings(Json::Value* answer = nullptr) {
    std::map<std::string, std::string> out;
    const Json::Value listed = send(R"({"cmd":"settings"})");
    for (const auto& e : listed["settings"]) out[e["key"].asString()] = e["value"].asString();
    if (answer) *answer = listed;
    return out;
  }
  // Waits for the child to end by itself (after "quit"): its exit status, -1 for a signal.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(to_);
    close(from_);
    to_ = from_ = -1;
    buffer_.clear();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(to_);
    close(from_);
    to_ = from_ = -1;
    buffer_.clear();
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

}  // namespace mzo::testing
