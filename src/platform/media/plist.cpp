#include "platform/media/plist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::media {

namespace {

class PlistReader {
 public:
  explicit PlistReader(const std::string& text) : s_(text) {}

  bool read(Json::Value& out, std::string& error) {
    skipProlog();
    std::string tag;
    bool closing = false, empty = false;
    if (!nextTag(tag, closing, empty) || tag != "plist" || closing) return fail("no <plist> element", error);
    if (empty) return fail("empty <plist>", error);
    if (!readValue(out, 0)) return fail(error_, error);
    if (!nextTag(tag, closing, empty) || tag != "plist" || !closing) return fail("<plist> is not closed", error);
    return true;
  }

 private:
  bool fail(const std::string& why, std::string& error) {
    error = why + " (near byte " + std::to_string(pos_) + ")";
    return false;
  }

  void skipSpace() {
    while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_])) ++pos_;
  }

  void skipProlog() {
    for (;;) {
      skipSpace();
      if (s_.compare(pos_, 2, "<?") == 0) {
        size_t e = s_.find("?>", pos_);
        pos_ = e == std::string::npos ? s_.size() : e + 2;
      } else if (s_.compare(pos_, 4, "<!--") == 0) {
        size_t e = s_.find("-->", pos_);
        pos_ = e == std::string::npos ? s_.size() : e + 3;
      } else if (s_.compare(pos_, 2, "<!") == 0) {
        // A document type's internal subset (entity declarations) is skipped whole, never expanded.
        size_t e = s_.find('>', pos_), open = s_.find('[', pos_);
        if (open != std::string::npos && open < e) {
          size_t close = s_.find(']', open);
          e = close == std::string::npos ? std::string::npos : s_.find('>', close);
        }
        pos_ = e == std::string::npos ? s_.size() : e + 1;
      } else {
        return;
      }
    }
  }

  // Reads the next element tag (comments skipped); attributes are ignored.
  bool nextTag(std::string& name, bool& closing, bool& empty) {
    skipProlog();
    if (pos_ >= s_.size() || s_[pos_] != '<') return false;
    size_t end = s_.find('>', pos_);
    if (end == std::string::npos) return false;
    std::string inner = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    closing = !inner.empty() && inner[0] == '/';
    if (closing) inner.erase(0, 1);
    empty = !inner.empty() && inner.back() == '/';
    if (empty) inner.pop_back();
    size_t sp = inner.find_first_of(" \t\r\n");
    name = inner.substr(0, sp);
    return !name.empty();
  }

  bool readText(const std::string& tag, std::string& out) {
    size_t end = s_.find("</" + tag, pos_);
    if (end == std::string::npos) {
      error_ = "<" + tag + "> is not closed";
      return false;
    }
    std::string raw = s_.substr(pos_, end - pos_);
    pos_ = end;
    std::string name;
    bool closing = false, empty = false;
    if (!nextTag(name, closing, empty) || name != tag || !closing) {
      error_ = "<" + tag + "> is not closed";
      return false;
    }
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      static const std::pair<const char*, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool matched = false;
      for (auto& [text, ch] : entities) {
        size_t n = std::strlen(text);
        if (raw.compare(i, n, text) == 0) {
          out += ch;
          i += n - 1;
          matched = true;
          break;
        }
      }
      if (!matched) out += '&';
    }
    return true;
  }

  bool readValue(Json::Value& out, int depth) {
    if (depth > 64) {
      error_ = "nested too deeply";
      return false;
    }
    std::string tag;
    bool closing = false, empty = false;
    if (!nextTag(tag, closing, empty) || closing) {
      error_ = "a value was expected";
      return false;
    }
    return readValueBody(tag, empty, out, depth);
  }

  bool readValueBody(const std::string& tag, bool empty, Json::Value& out, int depth) {
    // Arrays reach here without readValue, so the depth is checked on both paths.
    if (depth > 64) {
      error_ = "nested too deeply";
      return false;
    }
    if (tag == "true" || tag == "false") {
      out = (tag == "true");
      if (!empty) {
        std::string ignored;
        return readText(tag, ignored);
      }
      return true;
    }
    if (tag == "dict") {
      out = Json::Value(Json::objectValue);
      if (empty) return true;
      for (;;) {
        std::string t;
        bool c = false, e = false;
        if (!nextTag(t, c, e)) {
          error_ = "<dict> is not closed";
          return false;
        }
        if (c && t == "dict") return true;
        if (c || t != "key") {
          error_ = "<key> expected in <dict>, found <" + t + ">";
          return false;
        }
        std::string key;
        if (!e && !readText("key", key)) return false;
        Json::Value value;
        if (!readValue(value, depth + 1)) return false;
        out[key] = std::move(value);
      }
    }
    if (tag == "array") {
      out = Json::Value(Json::arrayValue);
      if (empty) return true;
      for (;;) {
        std::string t;
        bool c = false, e = false;
        if (!nextTag(t, c, e)) {
          error_ = "<array> is not closed";
          return false;
        }
        if (c && t == "array") return true;
        if (c) {
          error_ = "unexpected </" + t + "> in <array>";
          return false;
        }
        Json::Value value;
        if (!readValueBody(t, e, value, depth + 1)) return false;
        out.append(std::move(value));
      }
    }
    std::string text;
    if (!empty && !readText(tag, text)) return false;
    if (tag == "string" || tag == "date" || tag == "data") {
      out = text;
      return true;
    }
    if (tag == "integer" || tag == "real") {
      const char* begin = text.c_str();
      while (*begin == ' ' || *begin == '\n' || *begin == '\t' || *begin == '\r') ++begin;
      char* end = nullptr;
      double v = std::strtod(begin, &end);
      while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
      // Out-of-range integers would be undefined to convert; NaN and infinities are no numbers.
      if (end == begin || (end && *end) || !std::isfinite(v) || (tag == "integer" && std::fabs(v) >= 9.2e18)) {
        error_ = "<" + tag + "> holds \"" + text + "\"";
        return false;
      }
      if (tag == "integer") out = static_cast<Json::Int64>(v);
      else out = v;
      return true;
    }
    error_ = "unknown element <" + tag + ">";
    return false;
  }

  const std::string& s_;
  size_t pos_ = 0;
  std::string error_;
};

bool parseNumbers(const std::string& text, float* out, int count) {
  int n = 0;
  const char* p = text.c_str();
  while (*p && n < count) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      out[n++] = std::strtof(p, &end);
      if (end == p || !std::isfinite(out[n - 1])) return false;
      p = end;
    } else if (*p == '{' || *p == '}' || *p == ',' || *p == ' ') {
      ++p;
    } else {
      return false;
    }
  }
  while (*p == '}' || *p == ' ') ++p;
  return n == count && *p == 0;
}

}  // namespace

bool parsePlist(const std::string& text, Json::Value& out, std::string& error) {
  out = Json::Value();
  PlistReader reader(text);
  Json::Value value;
  if (!reader.read(value, error)) return false;
  out = std::move(value);
  return true;
}

bool parsePlistRect(const std::string& text, float out[4]) { return parseNumbers(text, out, 4); }
bool parsePlistPair(const std::string& text, float out[2]) { return parseNumbers(text, out, 2); }

}  // namespace engine::media
