/*
 * Holds text and number helpers together with the routines that copy configuration into the
 * settings. The list parsers share splitAt and differ in how they convert a piece and whether an
 * empty last piece counts. Unreadable numbers become 0 instead of stopping the parse, so later
 * values keep their positions. The MD5 functions signal failure with an empty string.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/evp.h>

#include "config/globals.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "services/scrambler.h"

std::string UtilData::int2Str(int64_t v) { return std::to_string(v); }

// Reads the leading number and ignores what follows, so "12abc" gives 12. Text with no number
// gives 0, logged unless the text is empty.
int64_t UtilData::atollEx(const std::string& text) {
  const char* s = text.c_str();
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s) {
    if (!text.empty()) engine::log("amount text \"%.40s\" holds no number; read as 0", s);
    return 0;
  }
  if (errno == ERANGE) engine::log("amount text \"%.40s\" overflows 64 bits; read as %lld", s, v);
  return v;
}

// Shortens only from five digits up: 9999 stays "9999", 10000 becomes "10.0K" and 12345678 becomes
// "12.3M". Just below a limit, rounding shows: 9999999 gives "10000.0K". Negative amounts fail all
// three tests and are written in full.
std::string UtilData::formatMoney(int64_t v) {
  char buf[64];
  if (v > 9999999999LL) {
    std::snprintf(buf, sizeof buf, "%.1fB", static_cast<double>(static_cast<float>(v) / 1000000000.0f));
  } else if (v > 9999999LL) {
    std::snprintf(buf, sizeof buf, "%.1fM", static_cast<double>(static_cast<float>(v) / 1000000.0f));
  } else if (v > 9999LL) {
    std::snprintf(buf, sizeof buf, "%.1fK", static_cast<double>(static_cast<float>(v) / 1000.0f));
  } else {
    return int2Str(v);
  }
  return buf;
}

std::string UtilData::formatMoney2(int64_t v, bool dollar) {
  std::string digits = int2Str(v);
  bool negative = !digits.empty() && digits[0] == '-';
  // The sign is taken off first so that it does not count as a digit in the grouping.
  if (negative) digits.erase(0, 1);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 2);
  size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the number of digits left is a multiple of three. For "1234567" the lead
    // is 1, so commas fall before indexes 1 and 4, giving "1,234,567". The test on i prevents a
    // leading comma when the length divides by three.
    if (i != 0 && (i % 3) == lead % 3) out.push_back(',');
    out.push_back(digits[i]);
  }
  // The sign follows the dollar mark, as in "$-1,234".
  return std::string(dollar ? "$" : "") + (negative ? "-" : "") + out;
}

namespace {

// Pieces between separators; a final piece is kept only when not empty (unless keepLast).
std::vector<std::string> splitAt(const std::string& text, char sep, bool keepLast) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    if (pos == std::string::npos) {
      std::string last = text.substr(start);
      // "1,2," gives two pieces, or three with keepLast. Empty text gives none, or one empty piece
      // with keepLast. Empty pieces in the middle are kept in both cases.
      if (keepLast || !last.empty()) out.push_back(last);
      return out;
    }
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace

std::vector<std::string> UtilData::string2VecString(const std::string& text) { return splitAt(text, ',', false); }

namespace {

// Leading white space, an optional sign, decimal digits, the rest ignored; no digits read as
// 0 and values past the int range saturate (sscanf and atoi overflow there).
int saturatingInt(const std::string& piece) {
  size_t i = 0;
  while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i]))) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  int64_t value = 0;
  // The value is capped at each digit, so the multiplication cannot overflow however long the text
  // is. The cap is one above INT_MAX so that "-2147483648" still reaches INT_MIN; the final clamp
  // brings positive values back to INT_MAX.
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (piece[i] - '0'), int64_t{INT_MAX} + 1);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

std::vector<int> UtilData::string2VecInt(const std::string& text) {
  std::vector<int> out;
  for (const auto& piece : splitAt(text, ',', false)) out.push_back(saturatingInt(piece));
  return out;
}

std::vector<float> UtilData::string2VecFt(const std::string& text) {
  std::vector<float> out;
  for (const auto& piece : splitAt(text, ',', false)) {
    float v = 0;
    // A piece that is not a number becomes 0 and keeps its place in the list.
    if (std::sscanf(piece.c_str(), "%f", &v) != 1) v = 0;
    out.push_back(v);
  }
  return out;
}

// Unlike string2VecInt, an empty last piece counts: "1,2," gives 1, 2, 0 and empty text gives a
// single 0.
std::vector<int> UtilData::string2symbols(const std::string& text) {
  std::vector<int> out;
  for (const auto& piece : splitAt(text, ',', true)) out.push_back(saturatingInt(piece));
  return out;
}

// Puts at most three words on lines of their own, each cut to width characters: "Golden Lucky Star
// Club" with 4 gives "Gold", "Luck" and "Star". A width of zero or less leaves only the line
// breaks.
std::string UtilData::words2Newline(const std::string& text, int width) {
  auto words = splitAt(text, ' ', false);
  if (words.size() > 3) words.resize(3);
  std::string out;
  size_t limit = width > 0 ? static_cast<size_t>(width) : 0;
  for (size_t w = 0; w < words.size(); ++w) {
    if (w) out.push_back('\n');
    // Cut at a character boundary, so a name in any script stays valid UTF-8.
    size_t chars = 0, i = 0;
    const std::string& word = words[w];
    while (i < word.size() && chars < limit) {
      ++i;
      while (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) ++i;
      ++chars;
    }
    out.append(word, 0, i);
  }
  return out;
}

// One piece per ten units, held between 1 and 10: 9 gives 1, 45 gives 4 and 250 gives 10. The
// limits apply before the cast, so a large amount cannot overflow the int.
int UtilData::pieces(int64_t v) {
  int64_t p = v / 10;
  if (p < 1) p = 1;
  if (p > 10) p = 10;
  return static_cast<int>(p);
}

std::string UtilData::jiemi(const std::string& text) { return bridge::flipLowBits(text); }
// Both directions run the same transform, so a text survives the round trip only while flipLowBits
// is its own inverse.
std::string UtilData::jiami(const std::string& text) { return jiemi(text); }

// The JSON type picks the setting's type: integers are stored as int and strings as text. Names
// that are absent or null keep their stored value, and other types are skipped without a log
// entry.
void UtilData::parseJsonIntAndSave(const std::vector<std::string>& names, const Json::Value& object) {
  if (!object.isObject()) {
    engine::log("settings: configuration to save is not a JSON object; nothing saved");
    return;
  }
  auto& store = UserDefaultSQL::store();
  for (const auto& name : names) {
    const Json::Value& v = object[name];
    if (v.isNull()) continue;
    if (v.type() == Json::intValue || v.type() == Json::uintValue) {
      // A value such as 3000000000 is a JSON integer but not an int, and asInt would fail on it.
      if (v.isInt()) {
        store.setInt(name, v.asInt());
      } else {
        engine::log("settings: \"%s\" does not fit a 32-bit integer; not saved", name.c_str());
      }
    } else if (v.isString()) {
      store.setString(name, v.asString());
    }
    store.flush();
  }
}

void UtilData::parserDB2(const std::vector<std::string>& names) {
  auto& files = engine::FileUtils::shared();
  auto& store = UserDefaultSQL::store();
  for (const auto& name : names) {
    auto text = files.getStringFromFile(name);
    if (!text) engine::log("data file \"%s\" not found; stored as empty text", name.c_str());
    // The file name is also the settings key. A missing file overwrites any earlier text under
    // that key.
    store.setString(name, text.value_or(""));
    store.flush();
  }
}

// The result becomes part of the file name that getPromotionConfig requests, so changing a string
// here changes which file is fetched; 200 leads to "prom_google.json".
std::string UtilData::appstore2string() {
  switch (kAPP_STORE) {
    case 1: return "ios";
    case 8: return "mac";
    case 13: return "uwp";
    case 200: return "google";
    case 201: return "amazon";
    case 202: return "samsung";
    default: return "unkown";
  }
}

// Returns 32 lower-case hex digits, high half of each byte first. Comparisons with a stored digest
// are exact, so that digest must be lower case too.
std::string UtilData::md5Hex(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xF]);
  }
  return out;
}

// An empty result means the file was not found or not read; an empty file still has a digest.
std::string UtilData::md5OfFile(const std::string& name) {
  auto& files = engine::FileUtils::shared();
  std::string path = files.fullPathForFilename(name);
  if (path.empty()) return {};
  auto bytes = files.getDataFromFile(path);
  if (!bytes) return {};
  return md5Hex(bytes->data(), bytes->size());
}
