#include "replay/player.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "data/util.h"
#include "platform/automation/shell.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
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
using engine::EventTouch;

// A recorded reply the game has not asked for yet is waited for this long, in real time.
constexpr auto kDeliveryWait = std::chrono::seconds(10);

Record*& current() {
  static Record* r = nullptr;
  return r;
}

}  // namespace

class Record : public engine::NetworkTap {
 public:
  Header header;
  std::vector<Event> stream;
  Json::Value recordedFinal;
  Json::Value final;
  std::string path;

  // --- network: answered from the record, by request, in recorded order ---
  std::mutex netMutex;
  std::map<std::string, std::deque<engine::NetworkExchange>> net;

  bool answer(engine::NetworkExchange& reply) override {
    std::string key = requestKey(reply.method, reply.url, reply.body);
    {
      std::lock_guard lock(netMutex);
      auto it = net.find(key);
      if (it != net.end() && !it->second.empty()) {
        engine::NetworkExchange recorded = std::move(it->second.front());
        it->second.pop_front();
        reply.completed = recorded.completed;
        reply.status = recorded.status;
        reply.curlCode = recorded.curlCode;
        reply.error = recorded.error;
        reply.steps = std::move(recorded.steps);
        return true;
      }
    }
    std::string why = "the game asks for " + reply.method + " " + reply.url.substr(0, reply.url.find_first_of("?#")) +
                      ", which the record does not hold";
    // A request still on its way when the recorded run ended is not in the record either: it
    // only counts once the record wants its reply delivered.
    if (engine::deliverySource().empty()) {
      fail(why);
    } else {
      std::lock_guard lock(heldMutex);
      unanswered.emplace(engine::deliverySource(), why);
    }
    reply.completed = false;
    reply.error = "not in the record";
    return true;
  }
  void observe(const engine::NetworkExchange&) override {}

  // --- failure, from any thread ---
  std::mutex failMutex;
  std::string failure;
  std::atomic<bool> failed{false};
  void fail(const std::string& why) {
    std::lock_guard lock(failMutex);
    if (!failure.empty()) return;
    failure = why;
    failed = true;
  }
  std::string at(size_t index) const {
    if (index >= stream.size()) return path + ": after the last line";
    return path + ":" + std::to_string(stream[index].line);
  }
  const char* kindAt(size_t index) const { return index < stream.size() ? stream[index].t.c_str() : "the end"; }

  // --- the cursor (game thread) ---
  size_t cursor = 0;
  uint64_t framesTaken = 0;  // of the frame line at the cursor
  bool inFrame = false;
  bool injecting = false;
  bool suspended = false;
  // Read by any thread, changed by the game thread.
  std::atomic<int64_t> wall{0}, mono{0};
  std::atomic<double> budgetNow{0};
  bool concluded = false;
  std::string verdict;

  bool expect(const char* kind, const char* what) {
    if (failed) return false;
    if (cursor < stream.size() && stream[cursor].t == kind) return true;
    fail(at(cursor) + ": the game " + what + " where the record has " + (cursor < stream.size() ? "a \"" + stream[cursor].t + "\"" : std::string("nothing more")));
    return false;
  }

  void onFrame(float dt) {
    if (suspended || !expect("frame", "runs a frame")) return;
    double recorded = stream[cursor].dt;
    if (std::fabs(recorded - dt) > 1e-6) {
      fail(at(cursor) + ": the game runs a frame of " + std::to_string(dt) + " s where the record has " + std::to_string(recorded) + " s");
      return;
    }
    if (++framesTaken >= stream[cursor].count) {
      framesTaken = 0;
      ++cursor;
    }
    inFrame = true;
  }

  void beforeDrain() {
    if (suspended || failed) return;
    if (inFrame) {
      inFrame = false;
    } else {
      if (!expect("drain", "runs its delivered work")) return;
      ++cursor;
    }
    while (!failed && cursor < stream.size() && (stream[cursor].t == "host" || stream[cursor].t == "in")) {
      const Event& e = stream[cursor];
      if (e.t == "host") {
        injecting = true;
        Dispather::receive(e.name, e.params);
        injecting = false;
      } else if (!release(e.src)) {
        return;
      }
      ++cursor;
    }
  }

  // --- deliveries the game's workers made, held until the record lets them in ---
  std::mutex heldMutex;
  std::condition_variable heldArrived;
  // Each held task with the reason it must not reach the game ("" when it may).
  std::map<std::string, std::deque<std::pair<std::function<void()>, std::string>>> held;
  std::map<std::string, std::string> unanswered;  // worker → the first request the record lacks

  bool hold(const std::string& source, std::function<void()>& task) {
    {
      std::lock_guard lock(heldMutex);
      auto it = unanswered.find(source);
      held[source].emplace_back(std::move(task), it == unanswered.end() ? std::string() : it->second);
    }
    heldArrived.notify_all();
    return true;
  }

  bool release(const std::string& source) {
    std::function<void()> task;
    {
      std::unique_lock lock(heldMutex);
      bool arrived = heldArrived.wait_for(lock, kDeliveryWait, [&] { return !held[source].empty() || failed.load(); });
      if (!arrived || held[source].empty()) {
        if (!failed) fail(at(cursor) + ": the record delivers a reply of " + source + " here, but the game has none on its way");
        return false;
      }
      auto [next, refused] = std::move(held[source].front());
      held[source].pop_front();
      if (!refused.empty()) {
        fail(at(cursor) + ": " + refused);
        return false;
      }
      task = std::move(next);
    }
    engine::runOnGameThread(std::move(task));
    return true;
  }

  void onInput(const EventDispatcher::Input& input) {
    if (suspended) return;
    const bool key = input.kind == EventDispatcher::Input::Kind::Key;
    if (!expect(key ? "key" : "touch", key ? "takes a key" : "takes a touch")) return;
    const Event& e = stream[cursor];
    bool same = key ? e.code == input.id && e.down == input.pressed
                    : e.phase == input.phase && e.id == input.id && std::fabs(e.x - input.location.x) < 1e-3 &&
                          std::fabs(e.y - input.location.y) < 1e-3;
    if (!same) {
      fail(at(cursor) + ": the game takes another " + (key ? "key" : "touch") + " than the record holds");
      return;
    }
    ++cursor;
  }

  double budget() {
    if (engine::isGameThread() && !suspended && !failed && cursor < stream.size() && stream[cursor].t == "clock" &&
        stream[cursor].clock == Event::Clock::Budget) {
      budgetNow = stream[cursor].budget;
      ++cursor;
    }
    return budgetNow.load();
  }
  int64_t clock(bool isWall) {
    if (engine::isGameThread() && !suspended && !failed && cursor < stream.size() && stream[cursor].t == "clock" &&
        stream[cursor].clock == (isWall ? Event::Clock::Wall : Event::Clock::Mono)) {
      (isWall ? wall : mono).store(stream[cursor].seconds);
      ++cursor;
    }
    return isWall ? wall.load() : mono.load();
  }
};

void takeReplayedFinal() {
  if (Record* replaying = current(); replaying && replaying->final.isNull()) {
    replaying->suspended = true;
    replaying->final = finalAnswers();
    replaying->suspended = false;
  }
}

RecordPtr loadRecord(const std::string& path, std::string& why) {
  std::error_code ec;
  std::ifstream in;
  if (!fs::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    why = path + ": cannot read the record";
    return nullptr;
  }
  RecordFile file;
  if (!readRecord(in, path, file, why)) return nullptr;
  auto record = std::make_shared<Record>();
  record->path = path;
  record->header = std::move(file.header);
  record->stream = std::move(file.events);
  record->net = std::move(file.net);
  record->recordedFinal = record->stream.back().final;
  record->wall = record->header.wall;
  record->mono = record->header.mono;
  return record;
}

const Json::Value& launchOf(const Record& record) { return record.header.launch; }

bool startFrameSize(const Record& record, float& width, float& height) {
  for (const auto& e : record.stream) {
    if (e.t == "frame") break;
    if (e.t == "size") {
      width = static_cast<float>(e.w);
      height = static_cast<float>(e.h);
      return true;
    }
  }
  return false;
}

const Json::Value& replayFinal(const Record& record) { return record.final; }

bool restoreStart(const Record& record, std::string& why) {
  engine::SettingsStore& store = engine::SettingsStore::shared();
  for (const auto& e : record.header.settings) {
    if (e.key.empty()) continue;
    if (e.type == "bool") store.setBool(e.key, e.value == "true");
    else if (e.type == "int") store.setInt(e.key, static_cast<int32_t>(std::strtol(e.value.c_str(), nullptr, 10)));
    else if (e.type == "float") store.setFloat(e.key, std::strtof(e.value.c_str(), nullptr));
    else store.setString(e.key, e.value);
  }
  if (!store.flush()) {
    why = "cannot write the recorded settings into " + store.path();
    return false;
  }
  const fs::path root = engine::FileUtils::shared().getWritablePath();
  for (const auto& f : record.header.files) {
    fs::path relative = fs::path(f.path).lexically_normal();
    // A start file stays inside the writable folder.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
      why = "the record's start file \"" + f.path + "\" is refused (outside the folder)";
      return false;
    }
    std::error_code ec;
    fs::create_directories((root / relative).parent_path(), ec);
    std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      why = "cannot write the start file " + (root / relative).string();
      return false;
    }
  }
  return true;
}

void beginReplay(const RecordPtr& record) {
  current() = record.get();
  RecordPtr r = record;
  auto* director = engine::Director::getInstance();
  director->setFrameObserver([r](float dt) { r->onFrame(dt); });
  director->getEventDispatcher()->setInputObserver([r](const EventDispatcher::Input& in) { r->onInput(in); });
  engine::DeliveryHooks hooks;
  hooks.beforeDrain = [r] { r->beforeDrain(); };
  hooks.hold = [r](const std::string& source, std::function<void()>& task) { return r->hold(source, task); };
  engine::GameThreadQueue::shared().setHooks(std::move(hooks));
  // Only the record speaks for the host: the live host's own messages are dropped.
  Dispather::setInboundObserver([r](const std::string&, const Json::Value&) { return engine::isGameThread() && r->injecting; });
  engine::setNetworkTap(r);
  UtilData::setClocks([r] { return r->clock(true); }, [r] { return static_cast<int32_t>(r->clock(false)); });
  engine::Device::setBudgetClock([r] { return r->budget(); });
}


int playReplay(Record& record, std::string& why) {
  Record& r = record;
  auto* director = engine::Director::getInstance();
  auto* events = director->getEventDispatcher();
  while (!r.failed) {
    if (r.cursor >= r.stream.size()) {
      r.fail(r.at(r.cursor) + ": the record ends without its closing line");
      break;
    }
    const size_t at = r.cursor;
    const uint64_t taken = r.framesTaken;
    const Event& e = r.stream[at];
    if (e.t == "stop") break;
    if (e.t == "frame") {
      director->mainLoop(static_cast<float>(e.dt));
    } else if (e.t == "drain") {
      engine::GameThreadQueue::shared().drain();
    } else if (e.t == "touch") {
      events->dispatchTouch(e.phase, e.id, {static_cast<float>(e.x), static_cast<float>(e.y)});
    } else if (e.t == "key") {
      events->dispatchKey(e.code, e.down);
    } else if (e.t == "size") {
      director->setFrameSize(static_cast<float>(e.w), static_cast<float>(e.h));
      ++r.cursor;
    } else if (e.t == "clock") {
      if (e.clock == Event::Clock::Wall) r.wall = e.seconds;
      else if (e.clock == Event::Clock::Mono) r.mono = e.seconds;
      else r.budgetNow = e.budget;
      ++r.cursor;
    } else if (e.t == "cmd") {
      ++r.cursor;
      engine::AutomationShell shell;
      shell.execute(e.command);
      if (r.failed) break;
      if (r.cursor >= r.stream.size() || r.stream[r.cursor].t != "end") {
        r.fail(r.at(r.cursor) + ": the command \"" + e.command["cmd"].asString() + "\" of line " + std::to_string(e.line) +
               " ended where the record goes on with " + (r.cursor < r.stream.size() ? "a \"" + r.stream[r.cursor].t + "\"" : "nothing"));
        break;
      }
      ++r.cursor;
    } else {
      r.fail(r.at(at) + ": a \"" + e.t + "\" line out of place (it belongs inside a frame or a command)");
      break;
    }
    if (!r.failed && r.cursor == at && r.framesTaken == taken) {
      r.fail(r.at(at) + ": the game did not take this \"" + e.t + "\" (it was not in a state to)");
    }
  }
  return concludeReplay(r, why);
}

int concludeReplay(Record& record, std::string& why) {
  Record& r = record;
  if (r.concluded) {
    why = r.verdict;
    return r.verdict.empty() ? 0 : 1;
  }
  r.concluded = true;
  if (!r.failed && (r.cursor >= r.stream.size() || r.stream[r.cursor].t != "stop")) {
    r.fail(r.at(r.cursor) + ": the game ends here, but the record goes on with a \"" + r.kindAt(r.cursor) + "\"");
  }
  if (!r.failed && r.final.isNull()) takeFinal();
  r.suspended = true;
  removeHooks();
  current() = nullptr;
  if (r.failed) {
    std::lock_guard lock(r.failMutex);
    r.verdict = r.failure;
  } else {
    for (const char* part : {"tree", "ledger", "missions"}) {
      // As text: a number read back from the file may be of another JSON integer kind.
      if (compact(r.final[part]) != compact(r.recordedFinal[part])) {
        r.verdict = r.path + ": the replay ends with another \"" + part + "\" answer than the recorded run";
        break;
      }
    }
  }
  why = r.verdict;
  return r.verdict.empty() ? 0 : 1;
}

}  // namespace replay
