#include "replay/record_format.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <regex>
#include <type_traits>
#include <utility>

#include <json/reader.h>
#include <json/writer.h>

namespace replay {

using engine::EventTouch;

// ---- text ----

namespace {
const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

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

bool isUtf8Text(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) return false;
    if (i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0) && extra > 0) return false;
    for (int k = 1; k <= extra; ++k)
      if (i + static_cast<size_t>(k) >= s.size() || (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// The game only hands the session token back to the backend in a header, and a social token in
// a login body, neither of which a replay compares: the stand-ins change nothing.
std::string withoutSession(const std::string& text) {
  static const std::regex session("(\"sessionToken\"\\s*:\\s*\")[^\"]*\"");
  static const std::regex social("(\"(?:fbtoken|access_token)\"\\s*:\\s*\")[^\"]*\"");
  std::string out = text;
  if (out.find("sessionToken") != std::string::npos)
    out = std::regex_replace(out, session, std::string("$1") + kRecordedSession + "\"");
  if (out.find("fbtoken") != std::string::npos || out.find("access_token") != std::string::npos)
    out = std::regex_replace(out, social, std::string("$1") + kRecordedSocialToken + "\"");
  return out;
}

void withoutSecrets(Json::Value& v) {
  if (v.isObject()) {
    for (const auto& name : v.getMemberNames()) {
      Json::Value& member = v[name];
      if (member.isString() && !member.asString().empty()) {
        if (name == "sessionToken") member = kRecordedSession;
        else if (name == "fbtoken" || name == "access_token") member = kRecordedSocialToken;
      } else {
        withoutSecrets(member);
      }
    }
  } else if (v.isArray()) {
    for (auto& item : v) withoutSecrets(item);
  }
}

void putBytes(Json::Value& v, const std::string& bytes) {
  if (isUtf8Text(bytes)) v["text"] = bytes;
  else v["base64"] = toBase64(bytes);
}

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, v);
}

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
  for (auto p : {EventTouch::Phase::Began, EventTouch::Phase::Moved, EventTouch::Phase::Ended, EventTouch::Phase::Cancelled})
    if (name == phaseName(p)) {
      out = p;
      return true;
    }
  return false;
}

// ---- the checked accessor ----

namespace {

std::string describe(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue: return "null";
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: return compact(v);
    case Json::stringValue: return v.asString().empty() ? "empty text" : "text";
    case Json::arrayValue: return "a list";
    case Json::objectValue: return "an object";
  }
  return "something else";
}

template <class T>
std::string range(const Bounds<T>& b) {
  auto shown = [](T n) {
    if constexpr (std::is_integral_v<T>) return std::to_string(n);
    else return n == std::floor(n) && std::fabs(n) < 1e15 ? std::to_string(static_cast<int64_t>(n)) : compact(Json::Value(n));
  };
  const bool low = b.min != std::numeric_limits<T>::lowest(), high = b.max != std::numeric_limits<T>::max();
  if (low && high) return " from " + shown(b.min) + " to " + shown(b.max);
  if (low) return " from " + shown(b.min);
  if (high) return " up to " + shown(b.max);
  return "";
}

}  // namespace

Fields::Fields(const Json::Value& object, std::string what, std::string& why)
    : object_(object), what_(std::move(what)), why_(why) {
  if (!object_.isObject()) fail(what_ + " is not an object (it is " + describe(object_) + ")");
}

void Fields::fail(const std::string& problem) {
  if (why_.empty()) why_ = problem;
}

bool Fields::has(const char* name) const { return object_.isObject() && object_.isMember(name); }

const Json::Value& Fields::any(const char* name) const {
  static const Json::Value none;
  return has(name) ? object_[name] : none;
}

const Json::Value* Fields::checked(const char* name, bool (*test)(const Json::Value&), const std::string& wanted,
                                   bool optional) {
  if (!ok()) return nullptr;
  if (!has(name)) {
    if (!optional) fail(what_ + " needs \"" + name + "\" as " + wanted);
    return nullptr;
  }
  const Json::Value& v = object_[name];
  if (!test(v)) {
    fail(what_ + " needs \"" + name + "\" as " + wanted + " (it has " + describe(v) + ")");
    return nullptr;
  }
  return &v;
}

std::string Fields::text(const char* name, std::optional<std::string> fallback) {
  const Json::Value* v = checked(name, [](const Json::Value& m) { return m.isString(); }, "text", fallback.has_value());
  return v ? v->asString() : fallback.value_or(std::string());
}

std::string Fields::word(const char* name) {
  const Json::Value* v =
      checked(name, [](const Json::Value& m) { return m.isString() && !m.asString().empty(); }, "non-empty text", false);
  return v ? v->asString() : std::string();
}

int64_t Fields::integer(const char* name, Bounds<int64_t> bounds, std::optional<int64_t> fallback) {
  const std::string wanted = "an integer" + range(bounds);
  const Json::Value* v = checked(name, [](const Json::Value& m) { return m.isInt64(); }, wanted, fallback.has_value());
  if (v && (v->asInt64() < bounds.min || v->asInt64() > bounds.max)) {
    fail(what_ + " needs \"" + name + "\" as " + wanted + " (it has " + describe(*v) + ")");
    v = nullptr;
  }
  return v ? v->asInt64() : fallback.value_or(0);
}

double Fields::number(const char* name, Bounds<double> bounds) {
  const std::string wanted = "a number" + range(bounds);
  const Json::Value* v =
      checked(name, [](const Json::Value& m) { return m.isNumeric() && std::isfinite(m.asDouble()); }, wanted, false);
  if (v && (v->asDouble() < bounds.min || v->asDouble() > bounds.max)) {
    fail(what_ + " needs \"" + name + "\" as " + wanted + " (it has " + describe(*v) + ")");
    v = nullptr;
  }
  return v ? v->asDouble() : 0;
}

bool Fields::flag(const char* name, std::optional<bool> fallback) {
  const Json::Value* v =
      checked(name, [](const Json::Value& m) { return m.isBool(); }, "true or false", fallback.has_value());
  return v ? v->asBool() : fallback.value_or(false);
}

const Json::Value& Fields::object(const char* name) {
  static const Json::Value none(Json::objectValue);
  const Json::Value* v = checked(name, [](const Json::Value& m) { return m.isObject(); }, "an object", false);
  return v ? *v : none;
}

Fields Fields::inner(const char* name) { return Fields(object(name), std::string("the \"") + name + "\" of " + what_, why_); }

const Json::Value& Fields::list(const char* name) {
  static const Json::Value none(Json::arrayValue);
  const Json::Value* v = checked(name, [](const Json::Value& m) { return m.isArray(); }, "a list", false);
  return v ? *v : none;
}

std::vector<int64_t> Fields::integers(const char* name, size_t count) {
  const std::string wanted = "a list of " + std::to_string(count) + " integers";
  const Json::Value* v = checked(name, [](const Json::Value& m) { return m.isArray(); }, wanted, false);
  std::vector<int64_t> out;
  if (!v) return std::vector<int64_t>(count, 0);
  for (const auto& item : *v) {
    if (!item.isInt64()) break;
    out.push_back(item.asInt64());
  }
  if (out.size() != count || v->size() != count) {
    fail(what_ + " needs \"" + name + "\" as " + wanted);
    return std::vector<int64_t>(count, 0);
  }
  return out;
}

std::string Fields::bytes() {
  if (!ok()) return {};
  if (has("text")) return text("text");
  if (!has("base64")) {
    fail(what_ + " needs \"text\" or \"base64\"");
    return {};
  }
  std::string encoded = text("base64"), out;
  if (ok() && !fromBase64(encoded, out)) fail(what_ + " needs \"base64\" as base64 (it has other text)");
  return out;
}

// ---- a record, read ----

namespace {

constexpr Bounds<int64_t> kInt32{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
// A frame larger than this is not a screen.
constexpr Bounds<double> kFrameSide{1, 16384};

bool parseLine(const std::string& text, Json::Value& out, std::string& why) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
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

bool readHeader(const Json::Value& v, Header& header, std::string& why) {
  Fields f(v, "the header", why);
  if (!f.has("mzo_record")) {
    why = "not a record (the first line has no \"mzo_record\" version)";
    return false;
  }
  const int64_t version = f.integer("mzo_record");
  if (f.ok() && version != kRecordVersion) {
    why = "record version " + std::to_string(version) + "; this program reads version " + std::to_string(kRecordVersion);
    return false;
  }
  header.launch = f.object("launch");
  header.wall = f.integer("wall");
  header.mono = f.integer("mono");
  f.each("settings", "setting", [&](Fields& s) {
    StartSetting setting;
    setting.key = s.text("key");
    setting.type = s.text("type");
    setting.value = s.text("value");
    header.settings.push_back(std::move(setting));
  });
  f.each("files", "file", [&](Fields& file) {
    StartFile start;
    start.path = file.text("path");
    start.bytes = file.bytes();
    header.files.push_back(std::move(start));
  });
  return f.ok();
}

void readExchange(Fields& f, engine::NetworkExchange& x) {
  x.method = f.text("method");
  x.url = f.text("url");
  x.body = f.text("body");
  x.completed = f.flag("completed", false);
  x.status = static_cast<long>(f.integer("status", {}, 0));
  x.curlCode = static_cast<int>(f.integer("curl", kInt32, 0));
  x.error = f.text("error", "");
  f.each("steps", "step", [&](Fields& s) {
    engine::NetworkExchange::Step step;
    if (s.has("progress")) {
      const std::vector<int64_t> progress = s.integers("progress", 2);
      step.progress = true;
      step.received = progress[0];
      step.expected = progress[1];
    } else {
      step.bytes = s.bytes();
    }
    x.steps.push_back(std::move(step));
  });
}

// The members of each kind of line.
void readEvent(Fields& f, Event& e) {
  const std::string& t = e.t;
  if (t == "frame") {
    e.dt = f.number("dt", {0});
    e.count = static_cast<uint64_t>(f.integer("count", {1}, 1));
  } else if (t == "touch") {
    const std::string phase = f.text("phase");
    if (f.ok() && !phaseOf(phase, e.phase)) f.fail("unknown touch phase \"" + phase + "\"");
    e.id = static_cast<int>(f.integer("id", kInt32));
    e.x = f.number("x");
    e.y = f.number("y");
  } else if (t == "key") {
    e.code = static_cast<int>(f.integer("code", kInt32));
    e.down = f.flag("down");
  } else if (t == "cmd") {
    e.command = f.object("cmd");
    f.inner("cmd").text("cmd");
  } else if (t == "host") {
    e.name = f.word("name");
    e.params = f.any("params");
  } else if (t == "in") {
    e.src = f.word("src");
  } else if (t == "clock") {
    if (f.has("wall") || f.has("mono")) {
      e.clock = f.has("wall") ? Event::Clock::Wall : Event::Clock::Mono;
      e.seconds = f.integer(e.clock == Event::Clock::Wall ? "wall" : "mono");
    } else if (f.has("budget")) {
      e.clock = Event::Clock::Budget;
      e.budget = f.number("budget");
    } else {
      f.fail("a \"clock\" line needs \"wall\", \"mono\" or \"budget\"");
    }
  } else if (t == "size") {
    e.w = f.number("w", kFrameSide);
    e.h = f.number("h", kFrameSide);
  } else if (t == "stop") {
    e.final = f.object("final");
  } else if (t != "drain" && t != "end") {
    f.fail("unknown kind of line \"" + t + "\"");
  }
}

}  // namespace

bool readRecord(std::istream& in, const std::string& path, RecordFile& out, std::string& why) {
  out = RecordFile();
  std::string text;
  int line = 0;
  bool headed = false, closed = false;
  while (std::getline(in, text)) {
    ++line;
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string problem;
    auto refuse = [&] {
      why = path + ":" + std::to_string(line) + ": " + problem;
      return false;
    };
    if (closed) {
      problem = "a line after the closing \"stop\" line";
      return refuse();
    }
    Json::Value v;
    if (!parseLine(text, v, problem)) return refuse();
    if (!headed) {
      if (!readHeader(v, out.header, problem)) return refuse();
      headed = true;
      continue;
    }
    Event e;
    e.line = line;
    Fields kind(v, "a line", problem);
    e.t = kind.text("t", "");
    if (!problem.empty()) return refuse();
    Fields f(v, "a \"" + e.t + "\" line", problem);
    if (e.t == "net") {
      engine::NetworkExchange x;
      readExchange(f, x);
      if (!problem.empty()) return refuse();
      out.net[requestKey(x.method, x.url, x.body)].push_back(std::move(x));
      continue;
    }
    readEvent(f, e);
    if (!problem.empty()) return refuse();
    closed = e.t == "stop";
    out.events.push_back(std::move(e));
  }
  if (!headed) {
    why = path + ": empty: no header line";
    return false;
  }
  if (!closed) {
    why = path + ":" + std::to_string(line) + ": truncated: the record ends without its closing \"stop\" line";
    return false;
  }
  return true;
}

}  // namespace replay
