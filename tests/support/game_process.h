#pragma once
// build/bin/mzo as a child under the automation shell: one command line in, one answer line
// out, killed with SIGKILL when asked (or when the object goes). For tests of what survives a kill.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "services/dispather.h"

namespace mzo::testing {

class GameProcess {
 public:
  // `args` follow "--headless --script -" (e.g. {"--scene", "dialogs"}).
  GameProcess(const std::string& home, std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const char* build = std::getenv("MZO_BUILD_DIR");
    std::string binary = std::string(build ? build : "build") + "/bin/mzo";
    args.insert(args.begin(), {binary, "--headless", "--script", "-"});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, STDERR_FILENO);
      close(in[1]);
      close(out[0]);
      setenv("MZO_HOME", home.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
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

  Json::Value send(const std::string& line) {
    std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    std::string answer;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') answer.push_back(c);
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
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(to_);
    close(from_);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

}  // namespace mzo::testing
