#pragma once
// The record file (README.md, "The record file"): its lines as the recorder writes them and as
// a replay reads them back. Reading checks every member against the type the format gives it,
// so a damaged or foreign record is refused in one line ("FILE:LINE: why") before anything runs.
#include <cstdint>
#include <deque>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/event.h"
#include "platform/net/network_tap.h"

namespace replay {

constexpr int kRecordVersion = 1;
// A session token is a password for the player's account, a social token one for its social
// login: the record keeps these stand-ins.
constexpr const char* kRecordedSession = "r:recorded-session";
constexpr const char* kRecordedSocialToken = "recorded-social-token";

// ---- text ----
std::string toBase64(const std::string& bytes);
bool fromBase64(const std::string& text, std::string& bytes);
// UTF-8 without control characters other than tab and line ends: kept as "text" in a record.
bool isUtf8Text(const std::string& bytes);
// Every "sessionToken", "fbtoken" and "access_token" value in a JSON text replaced by its stand-in.
std::string withoutSession(const std::string& text);
// The same for a message's members (the host's), wherever they sit.
void withoutSecrets(Json::Value& v);
// Bytes as members of `v`: "text" when they are text, "base64" otherwise.
void putBytes(Json::Value& v, const std::string& bytes);
// One line of JSON.
std::string compact(const Json::Value& v);
// Requests are matched without their origin: a replay may name another (dead) server.
std::string requestKey(const std::string& method, const std::string& url, const std::string& body);
const char* phaseName(engine::EventTouch::Phase phase);
bool phaseOf(const std::string& name, engine::EventTouch::Phase& phase);

// ---- the checked accessor ----
template <class T>
struct Bounds {
  T min = std::numeric_limits<T>::lowest(), max = std::numeric_limits<T>::max();
};

// The members of one JSON object of a record, each read as the type the format gives it. A
// member that is missing (without a fallback) or of another type fails the read: the first
// failure is kept in `why` (shared by the objects of one line), every later read returns its
// fallback or a zero value, so a reader reads all it needs and checks once.
class Fields {
 public:
  // `what` names the object in messages ("a \"net\" line", "the header").
  Fields(const Json::Value& object, std::string what, std::string& why);

  bool ok() const { return why_.empty(); }
  bool has(const char* name) const;
  // Fails the read with `problem` (for checks of a value beyond its type).
  void fail(const std::string& problem);

  std::string text(const char* name, std::optional<std::string> fallback = std::nullopt);
  // Text that is not empty.
  std::string word(const char* name);
  int64_t integer(const char* name, Bounds<int64_t> bounds = {}, std::optional<int64_t> fallback = std::nullopt);
  double number(const char* name, Bounds<double> bounds = {});
  bool flag(const char* name, std::optional<bool> fallback = std::nullopt);
  const Json::Value& object(const char* name);
  const Json::Value& list(const char* name);
  // The members of the object member `name`.
  Fields inner(const char* name);
  // A list of exactly `count` integers.
  std::vector<int64_t> integers(const char* name, size_t count);
  // Whatever the member holds (null when it is missing): for values the game itself reads.
  const Json::Value& any(const char* name) const;
  // Bytes kept as "text" or "base64".
  std::string bytes();
  // Reads each object of the list member `name` (each "<item> N of" this object).
  template <class Read>
  void each(const char* name, const std::string& item, Read read) {
    const Json::Value& items = list(name);
    for (Json::ArrayIndex i = 0; ok() && i < items.size(); ++i) {
      Fields element(items[i], item + " " + std::to_string(i + 1) + " of " + what_, why_);
      if (element.ok()) read(element);
    }
  }

 private:
  // The member when it is there and `test` holds; else fails with "needs NAME as WANTED".
  const Json::Value* checked(const char* name, bool (*test)(const Json::Value&), const std::string& wanted,
                             bool optional);

  const Json::Value& object_;
  std::string what_;
  std::string& why_;
};

// ---- a record, read ----
struct StartSetting {
  std::string key, type, value;
};

struct StartFile {
  std::string path;
  std::string bytes;
};

struct Header {
  Json::Value launch;  // "seed", "scene", "backend", "static" (each read where it is used)
  int64_t wall = 0, mono = 0;
  std::vector<StartSetting> settings;
  std::vector<StartFile> files;
};

// One line after the header, but for "net" lines (which have no place in the order). Only the
// members of its kind are set.
struct Event {
  enum class Clock { Wall, Mono, Budget };

  int line = 0;   // in the file
  std::string t;  // the kind
  double dt = 0;  // frame
  uint64_t count = 1;
  engine::EventTouch::Phase phase = engine::EventTouch::Phase::Began;  // touch
  int id = 0;
  double x = 0, y = 0;
  int code = 0;  // key
  bool down = false;
  double w = 0, h = 0;  // size
  Clock clock = Clock::Wall;  // clock
  int64_t seconds = 0;        // wall or mono
  double budget = 0;
  std::string name;  // host
  Json::Value params;
  std::string src;      // in
  Json::Value command;  // cmd
  Json::Value final;    // stop
};

struct RecordFile {
  Header header;
  std::vector<Event> events;
  // The network's replies by request key, each request's in recorded order.
  std::map<std::string, std::deque<engine::NetworkExchange>> net;
};

// Reads a whole record; false with "PATH:LINE: why" (or "PATH: why") for a damaged one.
bool readRecord(std::istream& in, const std::string& path, RecordFile& out, std::string& why);

}  // namespace replay
