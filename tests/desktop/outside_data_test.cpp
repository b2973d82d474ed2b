// Outside data that used to end the program: build/bin/mzo headless against a loopback proxy of
// the local Parse Server that changes one reply, then in a real SDL window on a virtual X display
// (Xvfb) with what that reply left behind. The window must come up, log its one line and end
// with status 0 when it is closed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "config/build_settings.h"
#include "support/game_process.h"
#include "support/requires.h"
#include "support/temp_dir.h"

namespace {

using mzo::testing::GameProcess;
using mzo::testing::TempDir;

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Json::Value parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 1000;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value v;
  std::string errors;
  try {
    reader->parse(text.data(), text.data() + text.size(), &v, &errors);
  } catch (const std::exception&) {
    return Json::Value();
  }
  return v;
}

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

std::string nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// The local Parse Server behind a loopback port of the test's own: every request goes on as it
// came, and a rule may change the body of a reply on its way back.
class ParseProxy {
 public:
  using Rule = std::function<void(const httplib::Request& request, std::string& body)>;

  explicit ParseProxy(Rule rule) : rule_(std::move(rule)) {
    const char* env = std::getenv("MZO_BACKEND_URL");
    std::string upstream = env && *env ? env : MZO_BACKEND_URL;  // http://host:port/prefix
    std::string rest = upstream.substr(upstream.find("://") + 3);
    std::string authority = rest.substr(0, rest.find('/'));
    prefix_ = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/'));
    host_ = authority.substr(0, authority.find(':'));
    port_ = std::stoi(authority.substr(authority.find(':') + 1));
    auto forward = [this](const httplib::Request& in, httplib::Response& out) { relay(in, out); };
    server_.Get(".*", forward);
    server_.Post(".*", forward);
    server_.Put(".*", forward);
    server_.Delete(".*", forward);
    own_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ParseProxy() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(own_) + prefix_; }
  int changed() const { return changed_; }

 private:
  void relay(const httplib::Request& in, httplib::Response& out) {
    httplib::Client upstream(host_, port_);
    upstream.set_url_encode(false);
    upstream.set_read_timeout(30, 0);
    httplib::Request request;
    request.method = in.method;
    request.path = in.target;
    for (const auto& [name, value] : in.headers) {
      if (name == "Host" || name == "Content-Length" || name == "Accept-Encoding" || name == "Connection" ||
          name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
        continue;
      request.headers.emplace(name, value);
    }
    request.body = in.body;
    auto reply = upstream.send(request);
    if (!reply) {
      out.status = 502;
      return;
    }
    std::string body = reply->body;
    std::string before = body;
    rule_(in, body);
    if (body != before) ++changed_;
    out.status = reply->status;
    out.set_content(body, reply->get_header_value("Content-Type").c_str());
  }

  Rule rule_;
  std::string host_, prefix_;
  int port_ = 0, own_ = 0;
  std::atomic<int> changed_{0};
  httplib::Server server_;
  std::thread thread_;
};

// A virtual X display for the window, gone with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const std::string xvfb = onPath("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // -noreset: the program probes the display, lets go and opens it again; a server that
      // resets when its last client leaves refuses that second connection now and then.
      execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
            "1600x900x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct WindowRun {
  bool sawLine = false;  // the line waited for reached standard error
  bool exited = false;   // ended by itself with a status (not by a signal)
  int status = -1;
  int signal = 0;
  std::string err;
};

// build/bin/mzo in a window on `display` with the writable folder `home`, until `line` shows in
// its log (then it is closed as a window manager closes it: SIGTERM) or it ends on its own.
WindowRun runWindow(const std::string& display, const std::string& home, const std::vector<std::string>& args,
                    const std::string& line) {
  const char* build = std::getenv("MZO_BUILD_DIR");
  std::string binary = std::string(build ? build : "build") + "/bin/mzo";
  std::string errPath = home + "window.log";
  std::vector<std::string> argvText = {binary};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["DISPLAY"] = display;
  env["MZO_HOME"] = home;
  env["SDL_AUDIODRIVER"] = "dummy";
  env.erase("SDL_VIDEODRIVER");  // the real window, not the offscreen driver the tests default to
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  WindowRun run;
  int raw = 0;
  bool ended = false;
  // A guard, not a pace: the line normally shows within seconds of the window opening.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && !run.sawLine && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(pid, &raw, WNOHANG) == pid;
    run.sawLine = readFile(errPath).find(line) != std::string::npos;
    if (!ended && !run.sawLine) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    kill(pid, SIGTERM);  // SDL hears it as the window closing
    waitpid(pid, &raw, 0);
  }
  run.exited = WIFEXITED(raw);
  run.status = run.exited ? WEXITSTATUS(raw) : -1;
  run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  run.err = readFile(errPath);
  return run;
}

// "quit", then the program's own end: what it flushes on the way out is on disk after this.
void quit(GameProcess& game) {
  game.send(R"({"cmd":"quit"})");
  game.wait();
}

std::string tail(const std::string& text, size_t n = 1500) { return text.size() > n ? text.substr(text.size() - n) : text; }

class OutsideData : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("MZO_BUILD_DIR");
    MZO_REQUIRE(build && access((std::string(build) + "/bin/mzo").c_str(), X_OK) == 0, "needs build/bin/mzo (MZO_BUILD_DIR)");
  }
  // Headless, the game's own start-up against `backend`, with this test's writable folder.
  GameProcess* launch(const std::string& backend) {
    GameProcess::Options options;
    options.env = {{"MZO_BACKEND_URL", backend}};
    options.stderrPath = home_.file("headless.log");
    game_ = std::make_unique<GameProcess>(home_.str(), std::vector<std::string>{"--scene", "launch"}, options);
    return game_.get();
  }
  // Until the setting holds (or not) what `holds` asks, in real time: replies arrive on their own.
  bool settingUntil(const std::string& key, const std::function<bool(const std::string&)>& holds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      auto settings = game_->settings();
      auto it = settings.find(key);
      if (holds(it == settings.end() ? std::string() : it->second)) return true;
      if (!game_->send(R"({"cmd":"advance","seconds":0.05})")["ok"].asBool()) return false;
    }
    return false;
  }
  // The display and the tool the window cases need.
  bool displayReady(VirtualDisplay& display) {
    return !onPath("Xvfb").empty() && !display.name().empty();
  }

  TempDir home_;
  std::unique_ptr<GameProcess> game_;
};

// A "test" reply whose players hold a member nested 100 deep (read with the reply's limit of 256)
// is kept as "fb_roaders"; the lobby reads it with a limit of 64. The lobby opens with an empty
// road and one line, headless and in a window, at every opening while it stays stored.
TEST_F(OutsideData, RoadPlayersNestedTooDeepLeaveTheRoadEmpty) {
  ParseProxy proxy([](const httplib::Request& request, std::string& body) {
    if (request.path.find("/functions/test") == std::string::npos) return;
    body = R"({"result":[{"userid":"deep-1","fbid":"1","lcname":"D","ltid":0,"extra":)" + nested(100) + "}]}";
  });
  GameProcess* game = launch(proxy.url());
  ASSERT_TRUE(game->send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":30})")["ok"].asBool()) << tail(readFile(home_.file("headless.log")));
  ASSERT_TRUE(settingUntil("fb_roaders", [](const std::string& v) { return !v.empty(); }));
  EXPECT_GE(proxy.changed(), 1);
  Json::Value lobby = game->send(R"({"cmd":"scene","name":"lobby"})");
  EXPECT_TRUE(lobby["ok"].asBool()) << compact(lobby);
  Json::Value counts = game->send(R"({"cmd":"counts"})");
  EXPECT_EQ(counts["errors"].asUInt64(), 0u) << compact(counts);
  quit(*game);
  EXPECT_NE(readFile(home_.file("headless.log")).find("lobby: \"fb_roaders\" cannot be read"), std::string::npos);

  VirtualDisplay display;
  MZO_REQUIRE(displayReady(display), "needs Xvfb");
  WindowRun window = runWindow(display.name(), home_.str(), {"--scene", "lobby"}, "lobby: \"fb_roaders\" cannot be read");
  EXPECT_TRUE(window.sawLine) << tail(window.err);
  EXPECT_TRUE(window.exited) << "ended by signal " << window.signal << "\n" << tail(window.err);
  EXPECT_EQ(window.status, 0) << tail(window.err);
}

// The cloud's "last_task" names a folder as the mission's picture ("hd" is one of the asset
// folders). The mission is adopted at the next launch, and the machine opens without an icon,
// headless and in a window.
TEST_F(OutsideData, AMissionPictureThatIsAFolderGivesNoIcon) {
  {
    ParseProxy plain([](const httplib::Request&, std::string&) {});
    GameProcess* first = launch(plain.url());
    ASSERT_TRUE(first->send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":30})")["ok"].asBool());
    ASSERT_TRUE(first->send(R"({"cmd":"press","name":"btn_loginguest"})")["ok"].asBool());
    ASSERT_TRUE(first->send(R"({"cmd":"wait","scene":"lobby","seconds":30})")["ok"].asBool())
        << tail(readFile(home_.file("headless.log")));
    // The cloud holds this device's progress: at the next launch the cloud's record wins.
    ASSERT_TRUE(settingUntil("unsynced_userid", [](const std::string& v) { return v.empty(); }));
    quit(*first);
    game_.reset();
  }
  const std::string hostile = R"({"key":"t0","type":1,"account":10,"extra":"hd"})";
  ParseProxy proxy([&](const httplib::Request& request, std::string& body) {
    if (request.method != "GET" || request.path.find("/classes/GameData") == std::string::npos) return;
    Json::Value reply = parse(body);
    Json::Value* row = reply.isObject() && reply["results"].isArray() && !reply["results"].empty() ? &reply["results"][0]
                       : reply.isObject() && reply.isMember("chips")                                ? &reply
                                                                                                     : nullptr;
    if (!row) return;
    (*row)["last_task"] = hostile;
    body = compact(reply);
  });
  GameProcess* second = launch(proxy.url());
  ASSERT_TRUE(second->send(R"({"cmd":"wait","scene":"lobby","seconds":30})")["ok"].asBool())
      << tail(readFile(home_.file("headless.log")));
  EXPECT_GE(proxy.changed(), 1);
  Json::Value missions = second->send(R"({"cmd":"missions"})");
  ASSERT_EQ(missions["current"]["extra"].asString(), "hd") << compact(missions);
  Json::Value machine = second->send(R"({"cmd":"scene","name":"game1"})");
  EXPECT_TRUE(machine["ok"].asBool()) << compact(machine);
  Json::Value counts = second->send(R"({"cmd":"counts"})");
  EXPECT_EQ(counts["errors"].asUInt64(), 0u) << compact(counts);
  quit(*second);
  game_.reset();

  VirtualDisplay display;
  MZO_REQUIRE(displayReady(display), "needs Xvfb");
  WindowRun window = runWindow(display.name(), home_.str(), {"--scene", "game1"}, "is not a regular file");
  EXPECT_TRUE(window.sawLine) << tail(window.err);
  EXPECT_TRUE(window.exited) << "ended by signal " << window.signal << "\n" << tail(window.err);
  EXPECT_EQ(window.status, 0) << tail(window.err);
}

// Picture names of a mission record: a folder, the current folder, an absolute name, a climb out
// of the asset folders. Each leaves the machine without an icon, with one line, and nothing throws.
TEST_F(OutsideData, MissionPicturesOutsideTheAssetFoldersAreRefused) {
  GameProcess game(home_.str(), {"--scene", "lobby"}, GameProcess::Options{{}, home_.file("table.log")});
  for (const char* name : {"hd", ".", "/etc", "../../..", "mitypes/../../../.."}) {
    Json::Value task(Json::objectValue);
    task["key"] = "t0", task["type"] = 1, task["account"] = 10, task["extra"] = name;
    Json::Value set(Json::objectValue);
    set["cmd"] = "set", set["key"] = "t0", set["type"] = "string", set["value"] = compact(task);
    ASSERT_TRUE(game.send(compact(set))["ok"].asBool()) << name;
    Json::Value machine = game.send(R"({"cmd":"scene","name":"game1"})");
    EXPECT_TRUE(machine["ok"].asBool()) << name << ": " << compact(machine);
    EXPECT_FALSE(game.send(R"({"cmd":"tree","name":"icon"})")["ok"].asBool()) << name << ": no icon";
    EXPECT_TRUE(game.send(R"({"cmd":"scene","name":"lobby"})")["ok"].asBool()) << name;
  }
  Json::Value counts = game.send(R"({"cmd":"counts"})");
  EXPECT_EQ(counts["errors"].asUInt64(), 0u) << compact(counts);
  quit(game);
  const std::string log = readFile(home_.file("table.log"));
  for (const char* refused : {"refused unsafe name \".\"", "refused unsafe name \"/etc\"", "refused unsafe name \"../../..\"",
                              "refused unsafe name \"mitypes/../../../..\"", "hd is not a regular file"})
    EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << tail(log);
}

}  // namespace
