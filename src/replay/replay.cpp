/*
 * Writes a run of the game to a text file of JSON lines and later drives the game from that file,
 * checking that it behaves the same. A recording installs hooks on frames, input, queue drains,
 * shell commands, host messages, clocks and the network, and writes a line where the game thread
 * meets such an event. A replay loads the lines into a stream with one cursor: playReplay starts
 * what the line at the cursor says, and the same hooks, now bound to Record, compare what happens
 * and move the cursor. The first mismatch is kept as the failure and stops the replay. The calls
 * go startRecording then stopRecording, or loadRecord, restoreStart, beginReplay, playReplay; both
 * ways finish by taking finalAnswers, which concludeReplay compares. Hooks of both sides are taken
 * off by the shared removeHooks.
 */
#include "replay/replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>

#include "data/util.h"
#include "platform/automation/shell.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/network_tap.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"

namespace replay {
namespace {

namespace fs = std::filesystem;
using engine::EventDispatcher;
using engine::EventTouch;

constexpr int kVersion = 1;
// A limit on all start files together, not on one file. With files of 10, 8 and 5 MiB in sorted
// order, the second would make 18 and is skipped, while the third still fits at 15.
constexpr uintmax_t kMaxStartFiles = 16 * 1024 * 1024;
// A recorded reply the game has not asked for yet is waited for this long, in real time.
constexpr auto kDeliveryWait = std::chrono::seconds(10);

// ---- text helpers ----

const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Whole groups of three bytes become four characters; one or two bytes left over are padded with
// '='. The single byte 'A' (0x41) gives v = 0x410000, whose top two six-bit groups are both 16, so
// the result is "QQ==".
std::string toBase64(const std::string& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kBase64[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects six bits per character and emits a byte once eight are there. For "QQ==" the two 16s
// give v = 1040 with 12 bits; 1040 >> 4 is 65, 'A', and the four bits left over are dropped. Older
// bits of v simply shift out at the top. A character after '=', more than two '=' or a length that
// is no multiple of four is refused; empty input decodes to empty output.
bool fromBase64(const std::string& in, std::string& out) {
  out.clear();
  uint32_t v = 0;
  int bits = 0;
  size_t pads = 0;
  for (char c : in) {
    if (c == '=') {
      ++pads;
      continue;
    }
    if (pads) return false;
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the terminator of kBase64, so a zero byte in the input has to be refused
    // by itself.
    if (!at || !c) return false;
    v = v << 6 | static_cast<uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return pads <= 2 && (in.size() % 4) == 0;
}

// Takes the number of following bytes from the lead byte and asks for 10xxxxxx in each of them.
// Control characters below 0x20 other than newline, carriage return and tab make the bytes count
// as binary. Empty input counts as text.
bool isUtf8Text(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) return false;
    // A sequence cut off by the end of the input: with two bytes left of a three-byte character,
    // extra is 2 and i + 2 reaches the size, so the answer is false.
    if (i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0) && extra > 0) return false;
    for (int k = 1; k <= extra; ++k)
      if (i + static_cast<size_t>(k) >= s.size() || (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// A session token is a password for the player's account: the record keeps a stand-in. The
// game only hands it back to the backend in a header, which a replay does not compare.
constexpr const char* kRecordedSession = "r:recorded-session";

std::string withoutSession(const std::string& text) {
  static const std::regex token("(\"sessionToken\"\\s*:\\s*\")[^\"]*\"");
  // The plain search spares texts without the member the much slower regular expression.
  // settingsSnapshot and observe put in the same value, so a replayed game that was given it and
  // sends it back in a body still produces the recorded request key.
  if (text.find("sessionToken") == std::string::npos) return text;
  return std::regex_replace(text, token, std::string("$1") + kRecordedSession + "\"");
}

// Bytes as a member: readable text when it is text, base64 otherwise.
void putBytes(Json::Value& v, const std::string& bytes) {
  // The choice is made by content, and the member name tells getBytes which form was used. Both
  // forms give back the same bytes.
  if (isUtf8Text(bytes)) v["text"] = bytes;
  else v["base64"] = toBase64(bytes);
}

bool getBytes(const Json::Value& v, std::string& out) {
  // "text" wins if both members are present. False means neither is a string or the base64 is
  // malformed; out may then hold a partly decoded result.
  if (v["text"].isString()) {
    out = v["text"].asString();
    return true;
  }
  return v["base64"].isString() && fromBase64(v["base64"].asString(), out);
}

std::string compact(const Json::Value& v) {
  // The empty indentation keeps a value on one line, which the record needs because loadRecord
  // reads it line by line. concludeReplay also compares answers in this form, so a change here
  // affects both.
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, v);
}

// Requests are matched without their origin: a replay may name another (dead) server.
std::string requestKey(const std::string& method, const std::string& url, const std::string& body) {
  std::string path = url;
  if (auto scheme = url.find("://"); scheme != std::string::npos) {
    auto slash = url.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : url.substr(slash);
  }
  return method + " " + path + "\n" + body;
}

const char* phaseName(EventTouch::Phase p) {
  switch (p) {
    case EventTouch::Phase::Began: return "began";
    case EventTouch::Phase::Moved: return "moved";
    case EventTouch::Phase::Ended: return "ended";
    case EventTouch::Phase::Cancelled: return "cancelled";
  }
  return "began";
}

bool phaseOf(const std::string& name, EventTouch::Phase& out) {
  // Goes through phaseName in reverse instead of keeping a second table, so the written and the
  // read names cannot drift apart. An unknown name leaves out untouched.
  for (auto p : {EventTouch::Phase::Began, EventTouch::Phase::Moved, EventTouch::Phase::Ended, EventTouch::Phase::Cancelled})
    if (name == phaseName(p)) {
      out = p;
      return true;
    }
  return false;
}

// Shell commands whose whole effect on the game is frames, touches and keys (recorded one by
// one), or that only look: a replay does not run them again. Every other command reaches into
// the game in its own way (opens a machine, forces a window, seeds the generator) and is
// recorded whole and run again at its place.
bool passesThrough(const Json::Value& command) {
  // A command that is not named here gets a "cmd" line and an "end" line around whatever it
  // causes. If a command with effects of its own were added to this set, a replay would leave
  // those effects out.
  static const std::set<std::string> names = {
      "advance", "tap",    "touch",      "key",     "tree",  "commands", "quit",  "wait",     "press",
      "expect",  "repeat", "stop",       "draw",    "screenshot", "sandbox", "state", "ledger", "messages",
      "settings", "reels_state"};
  return names.count(command["cmd"].asString()) != 0;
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
    // Values are kept as text, with the type beside them for restoreStart to pick the right
    // setter. An empty token stays empty, so a start without a session is restored as one.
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
  // The error code form does not throw: a folder that cannot be read ends the walk, and the files
  // found up to then are still used.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.rfind("settings.sqlite", 0) == 0) continue;  // the store is kept as its entries
    files.push_back(it->path());
  }
  // Directory iteration has no defined order. Sorting gives the same folder the same list, and
  // also fixes which files get in before the size limit is reached.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    uintmax_t size = fs::file_size(path, ec);
    if (ec || total + size > kMaxStartFiles) {
      engine::log("record: %s is left out of the start files (over %ju bytes in all)", path.c_str(), kMaxStartFiles);
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts the bytes really read, which may differ from the size asked for above if the file
    // changed in between.
    total += bytes.size();
    Json::Value v(Json::objectValue);
    v["path"] = fs::relative(path, root, ec).generic_string();
    putBytes(v, bytes);
    list.append(v);
  }
  return list;
}

// ---- the final answers ----

Json::Value answerOf(const char* command) {
  Json::Value c(Json::objectValue);
  c["cmd"] = command;
  engine::AutomationShell shell;
  Json::Value answer = shell.execute(c);
  // Dropped so that it takes no part in the comparison of the recorded and the replayed answers.
  answer.removeMember("waited");
  return answer;
}

}  // namespace

// Both the recording and the replay take their answers here, so what is removed is missing on both
// sides. The commands run through the shell, which the hooks can notice; callers therefore set
// their suspended flag around this call.
Json::Value finalAnswers() {
  Json::Value v(Json::objectValue);
  v["tree"] = answerOf("tree");
  // Textures belong to the renderer (a window makes some a headless run never does), not to
  // play; the counts of nodes, listeners and actions stay.
  if (v["tree"].isMember("counts")) {
    for (const char* member : {"textures", "texture_bytes", "uncached_textures", "uncached_bytes"})
      v["tree"]["counts"].removeMember(member);
  }
  v["ledger"] = answerOf("ledger");
  v["missions"] = answerOf("missions");
  return v;
}

// =====================================================================================
// Recording
// =====================================================================================

class Record;
namespace {

// The record being replayed, or null. It does not own it: the hooks installed by beginReplay hold
// the shared pointers, and concludeReplay clears this one when it removes them.
Record*& current() {
  static Record* r = nullptr;
  return r;
}

// Turns hook calls into lines. out_ is guarded by mutex_, host_ by hostMutex_, and suspended_ is
// atomic; run_, inFrame_, opaqueDepth_ and the last seen values have no lock and belong to the
// game thread. A hook that may run on another thread must not touch those, which is why "net"
// lines skip flushFrames and the clocks return early off the game thread.
class Recorder : public engine::NetworkTap, public std::enable_shared_from_this<Recorder> {
 public:
  bool open(const std::string& path, std::string& why) {
    // The record holds the player's device id and account rows: readable by its owner alone,
    // like the settings store.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    // The mode given to open counts only when the file is created. A file that was already there
    // keeps its old permissions, so they are replaced before anything is written into it.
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
    // After close a late line from another thread is dropped here without an error.
    if (!out_.is_open()) return;
    out_ << compact(line) << '\n';
  }

  // Game thread (and "net" from any thread, which has no place in the order and leaves a run of
  // frames open).
  void entry(const char* kind, Json::Value v = Json::Value(Json::objectValue)) {
    if (suspended_.load()) return;
    // The pending run must reach the file before the line that ended it, or the order would be
    // turned round. A "net" line can do without its place because a replay looks replies up by
    // request.
    if (std::strcmp(kind, "net") != 0) flushFrames();
    v["t"] = kind;
    write(v);
  }

  // Frames of one step with nothing between them are one line with a "count".
  void flushFrames() {
    // Three frames of 0.25 s and then one of 0.5 s give a line with "count" 3 and one without a
    // count, which loadRecord reads as 1. run_ is null while nothing is pending.
    if (!run_.isObject()) return;
    Json::Value line = run_;
    run_ = Json::Value();
    if (line["count"].asUInt64() == 1) line.removeMember("count");
    write(line);
  }

  // --- engine hooks ---
  // The frame size decides the game's layout and its asset set: a window's is kept as it changes.
  void noteFrameSize() {
    // lastSize_ starts at -1, so the first call writes a line. onFrame calls this before it counts
    // the frame, so a replay sets the new size before it runs the first frame laid out with it.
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
    // Exact comparison is enough here: a float stored as a double comes back as the same float.
    if (run_.isObject() && run_["dt"].asFloat() == dt) {
      run_["count"] = run_["count"].asUInt64() + 1;
      return;
    }
    flushFrames();
    run_ = Json::Value(Json::objectValue);
    run_["t"] = "frame";
    run_["dt"] = dt;
    // The number of the run's first frame, as an aid to someone reading the file; the replay does
    // not use it.
    run_["n"] = static_cast<Json::UInt64>(engine::Director::getInstance()->getTotalFrames() + 1);
    run_["count"] = Json::UInt64(1);
  }
  void beforeDrain() {
    // The first drain after a frame belongs to that frame and is implied by its line. Only a drain
    // with no frame before it gets a line of its own; Record::beforeDrain follows the same rule,
    // and the two must stay alike.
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
          // The queue carries only a marker for a host message; its name and parameters wait in
          // host_ in the order they were noted. A marker without a waiting message writes nothing.
          if (host_.empty()) continue;
          message = std::move(host_.front());
          host_.pop_front();
        }
        Json::Value v(Json::objectValue);
        v["name"] = message.first;
        v["params"] = message.second;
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
    // The depth counts commands inside a recorded command, so that only the outermost gets "cmd"
    // and "end". A recorded command that runs another goes 1, 2, 1, 0 and writes one pair. A
    // command that passes through at depth 0 leaves it at 0 and writes nothing at either end.
    // Frames and touches made in between are still written, and the replay expects to meet them
    // there.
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
      // Noted before the marker is posted: the game thread may drain at once, and onBatch would
      // then find host_ empty and lose the message.
      host_.emplace_back(name, params);
    }
    // The empty task does nothing by itself. Its "host" label shows up in the batch that takes it
    // and so fixes the message's place in the record. The caller's own label is put back
    // afterwards, or its later deliveries would be recorded as host messages.
    std::string previous = engine::deliverySource();
    engine::setDeliverySource("host");
    engine::runOnGameThread([] {});
    engine::setDeliverySource(previous);
    return true;
  }
  double budget() {
    // Every reading on the game thread is written, with no check for a repeated value as in clock,
    // because this time has fractions and changes from call to call.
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
    // Whole seconds repeat often, so only a change is written: readings of 100, 100 and 101 leave
    // two lines. The last values start at -1, which makes the first reading count as a change.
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
  // Runs when an exchange is over, possibly on a network thread. The steps keep their order,
  // progress reports mixed with data, because a replay hands the game the same sequence.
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
        // Each piece is judged by itself: a piece that ends in the middle of a multi-byte
        // character is not valid text and goes in as base64, even if the whole reply is text.
        putBytes(step, withoutSession(s.bytes));
      }
      steps.append(step);
    }
    v["steps"] = steps;
    entry("net", v);
  }

  void takeFinal() {
    // The first call wins, so answers taken early are not replaced when the recording stops. The
    // flag keeps the commands that fetch the answers from leaving lines of their own.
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
    // write is called directly because entry drops everything while suspended_ is set. mutex_ is
    // not recursive, so the lock below may be taken only after write has released it.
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
  // Allocated once and never freed, so no destructor runs on it at program exit while another
  // thread may still be inside a hook.
  static auto* r = new std::shared_ptr<Recorder>();
  return *r;
}

// Undoes startRecording and beginReplay alike. A hook added to either must be cleared here too:
// its lambda holds a shared pointer and would keep the recorder or record alive and listening.
void removeHooks() {
  auto* director = engine::Director::getInstance();
  director->setFrameObserver({});
  director->getEventDispatcher()->setInputObserver({});
  engine::GameThreadQueue::shared().setHooks({});
  engine::setAutomationObserver({});
  Dispather::setInboundObserver({});
  engine::setNetworkTap(nullptr);
  UtilData::setClocks({}, {});
  engine::Device::setBudgetClock({});
}

}  // namespace

bool startRecording(const std::string& path, const Json::Value& launch, std::string& why) {
  auto r = std::make_shared<Recorder>();
  // The file is opened before anything is installed, so a failure leaves the game without hooks.
  if (!r->open(path, why)) return false;
  std::string home = engine::FileUtils::shared().getWritablePath();
  Json::Value header(Json::objectValue);
  header["mzo_record"] = kVersion;
  header["launch"] = launch;
  // The starting times, which a replay returns until it meets its first clock line. The header is
  // written before the hooks go in, because loadRecord takes the first line of the file for the
  // header.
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
  // The answers are taken first, while the game still runs under the recorded clocks; then the
  // hooks go, so that fewer threads can reach the recorder when close writes the last line.
  // Without a running recording the result is null.
  r->takeFinal();
  removeHooks();
  Json::Value answers = r->final();
  r->close();
  recorder().reset();
  return answers;
}

// =====================================================================================
// Replay
// =====================================================================================

class Record : public engine::NetworkTap {
 public:
  // One line of the file, with its line number for messages. Header and "net" lines are not in the
  // stream.
  struct Entry {
    int line = 0;
    Json::Value v;
    std::string t;
    uint64_t count = 1;  // frames of one step
  };
  Json::Value header;
  std::vector<Entry> stream;
  Json::Value recordedFinal;
  Json::Value final;
  std::string path;

  // --- network: answered from the record, by request, in recorded order ---
  std::mutex netMutex;
  // A queue for each request key: a request made twice gets the first recorded reply first and the
  // second one next.
  std::map<std::string, std::deque<engine::NetworkExchange>> net;

  // Returns true in both outcomes, so a replayed request is settled here and not sent out. One the
  // record lacks comes back to the game as not completed, with an error text.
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
      // Without a delivery source no later line could ask for this reply, so there is no better
      // moment to judge it and it fails at once.
      fail(why);
    } else {
      std::lock_guard lock(heldMutex);
      // emplace keeps the first reason for a worker. hold attaches it to what that worker delivers
      // afterwards, and release turns it into a failure only if the record asks for that delivery.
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
    // Only the first failure is kept, since later ones tend to follow from it. release calls this
    // with heldMutex locked, so code under failMutex must not take heldMutex.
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

  // Checks the line at the cursor without moving it; the caller moves on after its own comparison,
  // so a message about a differing value still names the right line. After a failure it returns
  // false without adding another.
  bool expect(const char* kind, const char* what) {
    if (failed) return false;
    if (cursor < stream.size() && stream[cursor].t == kind) return true;
    fail(at(cursor) + ": the game " + what + " where the record has " + (cursor < stream.size() ? "a \"" + stream[cursor].t + "\"" : std::string("nothing more")));
    return false;
  }

  void onFrame(float dt) {
    if (suspended || !expect("frame", "runs a frame")) return;
    double recorded = stream[cursor].v["dt"].asDouble();
    if (std::fabs(recorded - dt) > 1e-6) {
      fail(at(cursor) + ": the game runs a frame of " + std::to_string(dt) + " s where the record has " + std::to_string(recorded) + " s");
      return;
    }
    // A line with count 3 stays at the cursor for two frames, with framesTaken 1 and 2; the third
    // frame resets it and moves on.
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
    // Runs before the queue is emptied, so what is put in here is part of the coming drain, as it
    // was in the recorded run. Inside an unfinished run of frames the cursor is still on the
    // "frame" line, and nothing is delivered.
    while (!failed && cursor < stream.size() && (stream[cursor].t == "host" || stream[cursor].t == "in")) {
      const Json::Value& v = stream[cursor].v;
      if (stream[cursor].t == "host") {
        // The inbound observer installed by beginReplay lets a message through only while this is
        // set, so it must cover just this call.
        injecting = true;
        Dispather::receive(v["name"].asString(), v["params"]);
        injecting = false;
      } else if (!release(v["src"].asString())) {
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
      // The task is moved out, so the caller has nothing left to run. It reaches the queue again
      // only when release meets the matching "in" line.
      held[source].emplace_back(std::move(task), it == unanswered.end() ? std::string() : it->second);
    }
    heldArrived.notify_all();
    return true;
  }

  bool release(const std::string& source) {
    std::function<void()> task;
    {
      std::unique_lock lock(heldMutex);
      // Workers run at their own speed, so the reply may come later than in the recorded run. The
      // game thread blocks here until one is held, giving up after kDeliveryWait.
      bool arrived = heldArrived.wait_for(lock, kDeliveryWait, [&] { return !held[source].empty() || failed.load(); });
      if (!arrived || held[source].empty()) {
        if (!failed) fail(at(cursor) + ": the record delivers a reply of " + source + " here, but the game has none on its way");
        return false;
      }
      // Moved into a pair of its own, not referenced, because pop_front destroys the original.
      auto [next, refused] = std::move(held[source].front());
      held[source].pop_front();
      if (!refused.empty()) {
        fail(at(cursor) + ": " + refused);
        return false;
      }
      task = std::move(next);
    }
    // Posted after heldMutex is released: the queue may offer the task to hold, which takes the
    // same mutex.
    engine::runOnGameThread(std::move(task));
    return true;
  }

  void onInput(const EventDispatcher::Input& input) {
    if (suspended) return;
    const bool key = input.kind == EventDispatcher::Input::Kind::Key;
    if (!expect(key ? "key" : "touch", key ? "takes a key" : "takes a touch")) return;
    const Json::Value& v = stream[cursor].v;
    // The tolerance absorbs what coordinates lose on their way through text and float. Codes, ids
    // and phases must match exactly.
    bool same = key ? v["code"].asInt() == input.id && v["down"].asBool() == input.pressed
                    : v["phase"].asString() == phaseName(input.phase) && v["id"].asInt() == input.id &&
                          std::fabs(v["x"].asDouble() - input.location.x) < 1e-3 &&
                          std::fabs(v["y"].asDouble() - input.location.y) < 1e-3;
    if (!same) {
      fail(at(cursor) + ": the game takes another " + (key ? "key" : "touch") + " than the record holds");
      return;
    }
    ++cursor;
  }

  double budget() {
    // Takes a line only if it is next and holds a budget; otherwise the last value is returned
    // again and nothing fails. Readings off the game thread do not move the cursor, as they were
    // not recorded either.
    if (engine::isGameThread() && !suspended && !failed && cursor < stream.size() && stream[cursor].t == "clock" &&
        stream[cursor].v.isMember("budget")) {
      budgetNow = stream[cursor].v["budget"].asDouble();
      ++cursor;
    }
    return budgetNow.load();
  }
  int64_t clock(bool isWall) {
    // Works as budget does, with one stored value for each of the two clocks. A "mono" line at the
    // cursor is left alone by a wall reading.
    if (engine::isGameThread() && !suspended && !failed && cursor < stream.size() && stream[cursor].t == "clock" &&
        stream[cursor].v.isMember(isWall ? "wall" : "mono")) {
      (isWall ? wall : mono).store(stream[cursor].v[isWall ? "wall" : "mono"].asInt64());
      ++cursor;
    }
    return isWall ? wall.load() : mono.load();
  }
};

void noteFrameSize() {
  if (auto r = recorder()) r->noteFrameSize();
}

void takeFinal() {
  // Can be called before stopRecording or concludeReplay to fix the answers at an earlier moment,
  // since both keep answers already taken. Without a recording or a replay it does nothing.
  if (auto r = recorder()) {
    r->takeFinal();
  } else if (Record* replaying = current(); replaying && replaying->final.isNull()) {
    replaying->suspended = true;
    replaying->final = finalAnswers();
    replaying->suspended = false;
  }
}


namespace {

bool parseLine(const std::string& text, Json::Value& out, std::string& why) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Set after strictMode, which fills in its own settings. Deeper nesting makes the parser throw
  // instead of returning false, hence the catch below.
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &out, &errors)) {
      why = "not valid JSON (" + errors.substr(0, errors.find('\n')) + ")";
      return false;
    }
  } catch (const std::exception& e) {
    why = std::string("not valid JSON (") + e.what() + ")";
    return false;
  }
  if (!out.isObject()) {
    why = "not a JSON object";
    return false;
  }
  return true;
}

// What each kind of line must hold.
bool wellFormed(const std::string& t, const Json::Value& v, std::string& why) {
  // The replay reads these members without looking at their types again, so a new kind of line or
  // member needs its check here. The checks are chained with &&, so why names the first that
  // fails: a "touch" whose "x" is a string passes "phase" and is reported for "x".
  auto need = [&](const char* member, bool ok) {
    if (!ok) why = std::string("a \"") + t + "\" line needs \"" + member + "\"";
    return ok;
  };
  if (t == "frame")
    return need("dt", v["dt"].isNumeric() && std::isfinite(v["dt"].asDouble()) && v["dt"].asDouble() >= 0) &&
           (!v.isMember("count") || need("count", v["count"].isUInt64() && v["count"].asUInt64() >= 1));
  if (t == "touch")
    return need("phase", v["phase"].isString()) && need("x", v["x"].isNumeric()) && need("y", v["y"].isNumeric()) &&
           need("id", v["id"].isInt());
  if (t == "key") return need("code", v["code"].isInt()) && need("down", v["down"].isBool());
  if (t == "cmd") return need("cmd", v["cmd"].isObject() && v["cmd"]["cmd"].isString());
  if (t == "host") return need("name", v["name"].isString() && !v["name"].asString().empty());
  if (t == "in") return need("src", v["src"].isString() && !v["src"].asString().empty());
  if (t == "clock") return need("wall", v["wall"].isInt64() || v["mono"].isInt64() || v["budget"].isNumeric());
  if (t == "net")
    return need("method", v["method"].isString()) && need("url", v["url"].isString()) &&
           need("body", v["body"].isString()) && need("steps", v["steps"].isArray());
  if (t == "size")
    return need("w", v["w"].isNumeric() && v["w"].asDouble() >= 1 && v["w"].asDouble() <= 16384) &&
           need("h", v["h"].isNumeric() && v["h"].asDouble() >= 1 && v["h"].asDouble() <= 16384);
  if (t == "drain" || t == "end" || t == "stop") return true;
  why = "unknown kind of line \"" + t + "\"";
  return false;
}

bool readExchange(const Json::Value& v, engine::NetworkExchange& x, std::string& why) {
  // The reverse of Recorder::observe. wellFormed has checked method, url, body and steps; missing
  // status, curl, error or completed members read as zero, empty or false.
  x.method = v["method"].asString();
  x.url = v["url"].asString();
  x.body = v["body"].asString();
  x.completed = v["completed"].asBool();
  x.status = static_cast<long>(v["status"].asInt64());
  x.curlCode = v["curl"].asInt();
  x.error = v["error"].asString();
  for (const auto& s : v["steps"]) {
    engine::NetworkExchange::Step step;
    if (s["progress"].isArray() && s["progress"].size() == 2) {
      step.progress = true;
      step.received = s["progress"][0].asInt64();
      step.expected = s["progress"][1].asInt64();
    } else if (!getBytes(s, step.bytes)) {
      why = "a step of the reply is neither \"text\", \"base64\" nor \"progress\"";
      return false;
    }
    x.steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace

RecordPtr loadRecord(const std::string& path, std::string& why) {
  std::error_code ec;
  std::ifstream in;
  // Opening a directory as a stream can succeed on some systems and fail only on reading, so it is
  // ruled out first.
  if (!fs::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    why = path + ": cannot read the record";
    return nullptr;
  }
  auto record = std::make_shared<Record>();
  record->path = path;
  std::string text;
  int line = 0;
  bool closed = false;
  while (std::getline(in, text)) {
    ++line;
    // Blank lines are skipped but counted, so the numbers in messages match the file.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto where = [&] { return path + ":" + std::to_string(line) + ": "; };
    if (closed) {
      why = where() + "a line after the closing \"stop\" line";
      return nullptr;
    }
    Json::Value v;
    std::string problem;
    if (!parseLine(text, v, problem)) {
      why = where() + problem;
      return nullptr;
    }
    if (record->header.isNull()) {
      if (!v["mzo_record"].isInt()) {
        why = where() + "not a record (the first line has no \"mzo_record\" version)";
        return nullptr;
      }
      if (v["mzo_record"].asInt() != kVersion) {
        why = where() + "record version " + std::to_string(v["mzo_record"].asInt()) + "; this program reads version " +
              std::to_string(kVersion);
        return nullptr;
      }
      if (!v["launch"].isObject() || !v["settings"].isArray() || !v["files"].isArray()) {
        why = where() + "the header needs \"launch\", \"settings\" and \"files\"";
        return nullptr;
      }
      record->header = v;
      continue;
    }
    std::string t = v["t"].isString() ? v["t"].asString() : "";
    if (!wellFormed(t, v, problem)) {
      why = where() + problem;
      return nullptr;
    }
    if (t == "net") {
      engine::NetworkExchange x;
      if (!readExchange(v, x, problem)) {
        why = where() + problem;
        return nullptr;
      }
      record->net[requestKey(x.method, x.url, x.body)].push_back(std::move(x));
      // Replies leave the order of the stream; when they reach the game is decided by the "in"
      // lines.
      continue;
    }
    if (t == "stop") {
      // The "stop" line also goes into the stream, where playReplay and concludeReplay look for it
      // as the proper end.
      closed = true;
      record->recordedFinal = v["final"];
    }
    // Read before v is moved into the entry on the next line.
    uint64_t count = t == "frame" && v.isMember("count") ? v["count"].asUInt64() : 1;
    record->stream.push_back(Record::Entry{line, std::move(v), t, count});
  }
  if (record->header.isNull()) {
    why = path + ": empty: no header line";
    return nullptr;
  }
  // A recording that was cut short has no final answers to compare with, so it is refused as a
  // whole.
  if (!closed) {
    why = path + ":" + std::to_string(line) + ": truncated: the record ends without its closing \"stop\" line";
    return nullptr;
  }
  record->wall = record->header["wall"].asInt64();
  record->mono = record->header["mono"].asInt64();
  return record;
}

const Json::Value& launchOf(const Record& record) { return record.header["launch"]; }

bool startFrameSize(const Record& record, float& width, float& height) {
  // Looks only at lines before the first frame, which is where the recorder puts the starting
  // size. If there is none, width and height stay as the caller set them.
  for (const auto& e : record.stream) {
    if (e.t == "frame") break;
    if (e.t == "size") {
      width = e.v["w"].asFloat();
      height = e.v["h"].asFloat();
      return true;
    }
  }
  return false;
}
const Json::Value& replayFinal(const Record& record) { return record.final; }

bool restoreStart(const Record& record, std::string& why) {
  engine::SettingsStore& store = engine::SettingsStore::shared();
  // Settings and files are added or overwritten; ones the record does not name stay as they are.
  for (const auto& e : record.header["settings"]) {
    const std::string key = e["key"].asString(), type = e["type"].asString(), value = e["value"].asString();
    if (key.empty()) continue;
    if (type == "bool") store.setBool(key, value == "true");
    else if (type == "int") store.setInt(key, static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    else if (type == "float") store.setFloat(key, std::strtof(value.c_str(), nullptr));
    else store.setString(key, value);
  }
  if (!store.flush()) {
    why = "cannot write the recorded settings into " + store.path();
    return false;
  }
  const fs::path root = engine::FileUtils::shared().getWritablePath();
  for (const auto& f : record.header["files"]) {
    // Normalising first makes the check below see the real start of the path: "a/../b" becomes "b"
    // and is accepted, while "a/../../b" becomes "../b" and is refused.
    fs::path relative = fs::path(f["path"].asString()).lexically_normal();
    std::string bytes;
    // A start file stays inside the writable folder.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || !getBytes(f, bytes)) {
      why = "the record's start file \"" + f["path"].asString() + "\" is refused (outside the folder or unreadable)";
      return false;
    }
    std::error_code ec;
    fs::create_directories((root / relative).parent_path(), ec);
    std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a folder that could not be made: ec is not read, but the file then fails to
    // open and the stream tests false.
    if (!out) {
      why = "cannot write the start file " + (root / relative).string();
      return false;
    }
  }
  return true;
}

void beginReplay(const RecordPtr& record) {
  // The record's other entry points reach it through this pointer, so it is set before the hooks.
  // Each lambda holds its own shared pointer to keep the record alive.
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
    // Remembered for the check at the end of the loop. Frames, drains, touches and keys are only
    // started here; the hooks they set off move the cursor.
    const size_t at = r.cursor;
    const uint64_t taken = r.framesTaken;
    const Record::Entry& e = r.stream[at];
    if (e.t == "stop") break;
    if (e.t == "frame") {
      // One frame for each turn of the loop, so a line with count 3 is met three times.
      director->mainLoop(static_cast<float>(e.v["dt"].asDouble()));
    } else if (e.t == "drain") {
      engine::GameThreadQueue::shared().drain();
    } else if (e.t == "touch") {
      EventTouch::Phase phase;
      if (!phaseOf(e.v["phase"].asString(), phase)) {
        r.fail(r.at(at) + ": unknown touch phase \"" + e.v["phase"].asString() + "\"");
        break;
      }
      events->dispatchTouch(phase, e.v["id"].asInt(), {e.v["x"].asFloat(), e.v["y"].asFloat()});
    } else if (e.t == "key") {
      events->dispatchKey(e.v["code"].asInt(), e.v["down"].asBool());
    } else if (e.t == "size") {
      director->setFrameSize(e.v["w"].asFloat(), e.v["h"].asFloat());
      // No hook answers to a size change, so the cursor is moved here.
      ++r.cursor;
    } else if (e.t == "clock") {
      // A clock line that no reading took during the previous step still sets the time for those
      // that follow.
      if (e.v.isMember("wall")) r.wall = e.v["wall"].asInt64();
      else if (e.v.isMember("mono")) r.mono = e.v["mono"].asInt64();
      else r.budgetNow = e.v["budget"].asDouble();
      ++r.cursor;
    } else if (e.t == "cmd") {
      // Moved past the "cmd" line before the command runs, because its frames, touches and clock
      // readings must meet the lines recorded between "cmd" and "end".
      ++r.cursor;
      engine::AutomationShell shell;
      Json::Value command = e.v["cmd"];
      shell.execute(command);
      if (r.failed) break;
      if (r.cursor >= r.stream.size() || r.stream[r.cursor].t != "end") {
        r.fail(r.at(r.cursor) + ": the command \"" + command["cmd"].asString() + "\" of line " + std::to_string(e.line) +
               " ended where the record goes on with " + (r.cursor < r.stream.size() ? "a \"" + r.stream[r.cursor].t + "\"" : "nothing"));
        break;
      }
      ++r.cursor;
    } else {
      r.fail(r.at(at) + ": a \"" + e.t + "\" line out of place (it belongs inside a frame or a command)");
      break;
    }
    // Without this check a step the game ignores would be tried for ever. framesTaken is compared
    // too, since inside a run of frames the cursor rightly stays where it is.
    if (!r.failed && r.cursor == at && r.framesTaken == taken) {
      r.fail(r.at(at) + ": the game did not take this \"" + e.t + "\" (it was not in a state to)");
    }
  }
  return concludeReplay(r, why);
}

int concludeReplay(Record& record, std::string& why) {
  Record& r = record;
  // playReplay ends here, but a caller may also come here directly; a second call returns the
  // first verdict. The result is 0 for a match and 1 otherwise, with the reason in why.
  if (r.concluded) {
    why = r.verdict;
    return r.verdict.empty() ? 0 : 1;
  }
  r.concluded = true;
  if (!r.failed && (r.cursor >= r.stream.size() || r.stream[r.cursor].t != "stop")) {
    r.fail(r.at(r.cursor) + ": the game ends here, but the record goes on with a \"" + r.kindAt(r.cursor) + "\"");
  }
  // Must come before the lines below: takeFinal finds the record through current(), and it sets
  // suspended back to false when it is done.
  if (!r.failed && r.final.isNull()) takeFinal();
  r.suspended = true;
  // Drops the hooks' shared pointers, so the caller must hold one of its own for record to stay
  // valid to the end of this function.
  removeHooks();
  current() = nullptr;
  if (r.failed) {
    std::lock_guard lock(r.failMutex);
    r.verdict = r.failure;
  } else {
    // Stops at the first part that differs, so the verdict names one part even if several do.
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
