#include "replay/recorder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "data/util.h"
#include "platform/automation/shell.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "replay/record_format.h"
#include "replay/replay.h"
#include "replay/seams.h"
#include "services/dispather.h"

namespace replay {
namespace {

namespace fs = std::filesystem;
using engine::EventDispatcher;

constexpr uintmax_t kMaxStartFiles = 16 * 1024 * 1024;

// Shell commands whose whole effect on the game is frames, touches and keys (recorded one by
// one), or that only look: a replay does not run them again. Every other command reaches into
// the game in its own way (opens a machine, forces a window, seeds the generator) and is
// recorded whole and run again at its place.
bool passesThrough(const Json::Value& command) {
  static const std::set<std::string> names = {
      "advance", "tap",    "touch",      "key",     "tree",  "commands", "quit",  "wait",     "press",
      "expect",  "repeat", "stop",       "draw",    "screenshot", "sandbox", "state", "ledger", "messages",
      "settings", "reels_state"};
  return command.isObject() && command["cmd"].isString() && names.count(command["cmd"].asString()) != 0;
}

// ---- the writable folder at start ----

Json::Value settingsSnapshot() {
  Json::Value list(Json::arrayValue);
  for (const auto& e : engine::SettingsStore::shared().entries()) {
    Json::Value v(Json::objectValue);
    v["key"] = e.key;
    v["type"] = e.type == engine::SettingsStore::Type::Bool  ? "bool"
                : e.type == engine::SettingsStore::Type::Int ? "int"
                : e.type == engine::SettingsStore::Type::Float ? "float"
                                                               : "string";
    v["value"] = e.key == "sessionToken" && !e.value.empty() ? std::string(kRecordedSession) : e.value;
    list.append(v);
  }
  return list;
}

Json::Value filesSnapshot(const std::string& root) {
  Json::Value list(Json::arrayValue);
  std::error_code ec;
  uintmax_t total = 0;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.rfind("settings.sqlite", 0) == 0) continue;  // the store is kept as its entries
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    uintmax_t size = fs::file_size(path, ec);
    if (ec || total + size > kMaxStartFiles) {
      engine::log("record: %s is left out of the start files (over %ju bytes in all)", path.c_str(), kMaxStartFiles);
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    total += bytes.size();
    Json::Value v(Json::objectValue);
    v["path"] = fs::relative(path, root, ec).generic_string();
    putBytes(v, bytes);
    list.append(v);
  }
  return list;
}

class Recorder : public engine::NetworkTap, public std::enable_shared_from_this<Recorder> {
 public:
  bool open(const std::string& path, std::string& why) {
    // The record holds the player's device id and account rows: readable by its owner alone,
    // like the settings store.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (fd < 0 || ec || !out_.is_open()) {
      why = "cannot write the record '" + path + "'";
      return false;
    }
    return true;
  }

  void write(const Json::Value& line) {
    std::lock_guard lock(mutex_);
    if (!out_.is_open()) return;
    // Each line reaches the file as it is written: a run that dies leaves what led there, and
    // the run can be followed as it goes.
    out_ << compact(line) << '\n' << std::flush;
  }

  // Game thread (and "net" from any thread, which has no place in the order and leaves a run of
  // frames open).
  void entry(const char* kind, Json::Value v = Json::Value(Json::objectValue)) {
    if (suspended_.load()) return;
    if (std::strcmp(kind, "net") != 0) flushFrames();
    v["t"] = kind;
    write(v);
  }

  // Frames of one step with nothing between them are one line with a "count".
  void flushFrames() {
    if (!run_.isObject()) return;
    Json::Value line = run_;
    run_ = Json::Value();
    if (line["count"].asUInt64() == 1) line.removeMember("count");
    write(line);
  }

  // --- engine hooks ---
  // The frame size decides the game's layout and its asset set: a window's is kept as it changes.
  void noteFrameSize() {
    engine::Size size = engine::Director::getInstance()->getFrameSize();
    if (size.width == lastSize_.width && size.height == lastSize_.height) return;
    lastSize_ = size;
    Json::Value s(Json::objectValue);
    s["w"] = size.width;
    s["h"] = size.height;
    entry("size", s);
  }
  void onFrame(float dt) {
    noteFrameSize();
    inFrame_ = true;
    if (suspended_.load()) return;
    if (run_.isObject() && run_["dt"].asFloat() == dt) {
      run_["count"] = run_["count"].asUInt64() + 1;
      return;
    }
    flushFrames();
    run_ = Json::Value(Json::objectValue);
    run_["t"] = "frame";
    run_["dt"] = dt;
    run_["n"] = static_cast<Json::UInt64>(engine::Director::getInstance()->getTotalFrames() + 1);
    run_["count"] = Json::UInt64(1);
  }
  void beforeDrain() {
    if (inFrame_) inFrame_ = false;
    else entry("drain");
  }
  void onBatch(const std::vector<std::string>& sources) {
    for (const auto& source : sources) {
      if (source.empty()) continue;
      if (source == "host") {
        std::pair<std::string, Json::Value> message;
        {
          std::lock_guard lock(hostMutex_);
          if (host_.empty()) continue;
          message = std::move(host_.front());
          host_.pop_front();
        }
        Json::Value v(Json::objectValue);
        v["name"] = message.first;
        v["params"] = message.second;
        withoutSecrets(v["params"]);
        entry("host", v);
        continue;
      }
      Json::Value v(Json::objectValue);
      v["src"] = source;
      entry("in", v);
    }
  }
  void onInput(const EventDispatcher::Input& input) {
    Json::Value v(Json::objectValue);
    if (input.kind == EventDispatcher::Input::Kind::Key) {
      v["code"] = input.id;
      v["down"] = input.pressed;
      entry("key", v);
      return;
    }
    v["phase"] = phaseName(input.phase);
    v["id"] = input.id;
    v["x"] = input.location.x;
    v["y"] = input.location.y;
    entry("touch", v);
  }
  void onCommand(const Json::Value& command, bool begin) {
    if (begin) {
      if (opaqueDepth_ > 0) {
        ++opaqueDepth_;
      } else if (!passesThrough(command)) {
        Json::Value v(Json::objectValue);
        v["cmd"] = command;
        entry("cmd", v);
        opaqueDepth_ = 1;
      }
      return;
    }
    if (opaqueDepth_ > 0 && --opaqueDepth_ == 0) entry("end");
  }
  // The host's thread: the message is noted now and written where the game receives it.
  bool onHostMessage(const std::string& name, const Json::Value& params) {
    {
      std::lock_guard lock(hostMutex_);
      host_.emplace_back(name, params);
    }
    std::string previous = engine::deliverySource();
    engine::setDeliverySource("host");
    engine::runOnGameThread([] {});
    engine::setDeliverySource(previous);
    return true;
  }
  double budget() {
    double now = engine::Device::monotonicSeconds();
    if (!engine::isGameThread() || suspended_.load()) return now;
    Json::Value v(Json::objectValue);
    v["budget"] = now;
    entry("clock", v);
    return now;
  }
  int64_t clock(bool wall) {
    int64_t now = wall ? static_cast<int64_t>(engine::Device::wallClockSeconds())
                       : static_cast<int64_t>(static_cast<int32_t>(engine::Device::monotonicSeconds()));
    if (!engine::isGameThread() || suspended_.load()) return now;
    int64_t& last = wall ? lastWall_ : lastMono_;
    if (last != now) {
      last = now;
      Json::Value v(Json::objectValue);
      v[wall ? "wall" : "mono"] = static_cast<Json::Int64>(now);
      entry("clock", v);
    }
    return now;
  }

  // --- network ---
  bool answer(engine::NetworkExchange&) override { return false; }
  void observe(const engine::NetworkExchange& x) override {
    Json::Value v(Json::objectValue);
    v["method"] = x.method;
    v["url"] = x.url;
    v["body"] = withoutSession(x.body);
    v["completed"] = x.completed;
    v["status"] = static_cast<Json::Int64>(x.status);
    v["curl"] = x.curlCode;
    v["error"] = x.error;
    Json::Value steps(Json::arrayValue);
    for (const auto& s : x.steps) {
      Json::Value step(Json::objectValue);
      if (s.progress) {
        step["progress"].append(static_cast<Json::Int64>(s.received));
        step["progress"].append(static_cast<Json::Int64>(s.expected));
      } else {
        putBytes(step, withoutSession(s.bytes));
      }
      steps.append(step);
    }
    v["steps"] = steps;
    entry("net", v);
  }

  void takeFinal() {
    if (final_) return;
    suspended_ = true;
    final_ = std::make_unique<Json::Value>(finalAnswers());
    suspended_ = false;
  }

  void close() {
    flushFrames();
    suspended_ = true;
    Json::Value v(Json::objectValue);
    v["t"] = "stop";
    v["frames"] = static_cast<Json::UInt64>(engine::Director::getInstance()->getTotalFrames());
    v["final"] = final_ ? *final_ : Json::Value();
    write(v);
    std::lock_guard lock(mutex_);
    out_.close();
  }

  Json::Value final() const { return final_ ? *final_ : Json::Value(); }

  std::atomic<bool> suspended_{false};

 private:
  std::mutex mutex_;
  std::ofstream out_;
  bool inFrame_ = false;
  int opaqueDepth_ = 0;
  std::mutex hostMutex_;
  std::deque<std::pair<std::string, Json::Value>> host_;
  int64_t lastWall_ = -1, lastMono_ = -1;
  engine::Size lastSize_{-1, -1};
  Json::Value run_;  // the frames not written yet
  std::unique_ptr<Json::Value> final_;
};

std::shared_ptr<Recorder>& recorder() {
  static auto* r = new std::shared_ptr<Recorder>();
  return *r;
}

}  // namespace

bool noteRecordedFrameSize() {
  auto r = recorder();
  if (r) r->noteFrameSize();
  return r != nullptr;
}

bool takeRecordedFinal() {
  auto r = recorder();
  if (r) r->takeFinal();
  return r != nullptr;
}

bool startRecording(const std::string& path, const Json::Value& launch, std::string& why) {
  auto r = std::make_shared<Recorder>();
  if (!r->open(path, why)) return false;
  std::string home = engine::FileUtils::shared().getWritablePath();
  Json::Value header(Json::objectValue);
  header["mzo_record"] = kRecordVersion;
  header["launch"] = launch;
  header["wall"] = static_cast<Json::Int64>(engine::Device::wallClockSeconds());
  header["mono"] = static_cast<Json::Int64>(static_cast<int32_t>(engine::Device::monotonicSeconds()));
  header["settings"] = settingsSnapshot();
  header["files"] = filesSnapshot(home);
  r->write(header);
  recorder() = r;
  std::shared_ptr<Recorder> raw = r;  // the hooks keep it while another thread is inside one
  auto* director = engine::Director::getInstance();
  director->setFrameObserver([raw](float dt) { raw->onFrame(dt); });
  director->getEventDispatcher()->setInputObserver([raw](const EventDispatcher::Input& in) { raw->onInput(in); });
  engine::DeliveryHooks hooks;
  hooks.beforeDrain = [raw] { raw->beforeDrain(); };
  hooks.onBatch = [raw](const std::vector<std::string>& sources) { raw->onBatch(sources); };
  engine::GameThreadQueue::shared().setHooks(std::move(hooks));
  engine::setAutomationObserver([raw](const Json::Value& c, bool begin) { raw->onCommand(c, begin); });
  Dispather::setInboundObserver([raw](const std::string& name, const Json::Value& params) {
    return raw->onHostMessage(name, params);
  });
  engine::setNetworkTap(r);
  UtilData::setClocks([raw] { return raw->clock(true); }, [raw] { return static_cast<int32_t>(raw->clock(false)); });
  engine::Device::setBudgetClock([raw] { return raw->budget(); });
  return true;
}

Json::Value stopRecording() {
  auto r = recorder();
  if (!r) return Json::Value();
  r->takeFinal();
  removeHooks();
  Json::Value answers = r->final();
  r->close();
  recorder().reset();
  return answers;
}

}  // namespace replay
