/*
 * Turns manifest text into a checked AssetsManifest and back, and decides which of two versions is
 * newer. Parsing stops at the first broken rule, puts the reason in the error string and returns
 * nothing, so a caller gets either a manifest that passed the checks or none. The text toJson
 * writes is parsed again when an interrupted swap is finished, so the two must agree on field
 * names and types.
 */
#include <json/json.h>

#include <algorithm>
#include <sstream>

#include "platform/net/assets_manager.h"
#include "platform/net/assets_staging.h"
#include "platform/storage/file_utils.h"

namespace engine {
namespace {

// Lowercases A-F in place while checking, because the computed digest is later compared as plain
// text. After a false return the string may be partly rewritten.
bool isHex32(std::string& md5) {
  if (md5.size() != 32) return false;
  for (char& c : md5) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF): the JSON
// writer cannot give anything else back, so such text would not survive the local copy.
bool isValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xE2 >> 4 is 14, so three bytes. 0 marks a byte
    // that cannot start a sequence, such as a lone continuation byte 0x80.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps only the payload bits of the lead byte: for n = 3 the mask is 0x7f >> 3 = 0x0f, so
    // 0xE2 gives 2.
    uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Indexed by sequence length. The bytes C0 80 decode to 0, below the 0x80 that two bytes must
    // reach, and are refused as overlong.
    static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

bool isNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Compares digit strings of any length by value: -1, 0 or 1.
int compareNumbers(const std::string& a, const std::string& b) {
  // Leading zeros are skipped so that the longer rest is the larger number: "007" against "10"
  // compares lengths 1 and 2 and gives -1. In an all-zero string the search gives npos, capped to
  // the size, so "0" equals "000".
  size_t za = std::min(a.find_first_not_of('0'), a.size()), zb = std::min(b.find_first_not_of('0'), b.size());
  size_t la = a.size() - za, lb = b.size() - zb;
  if (la != lb) return la < lb ? -1 : 1;
  int c = a.compare(za, la, b, zb, lb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// An empty string gives no parts, and a final dot adds none: "1.2." splits like "1.2", while
// "1..2" has an empty middle part.
std::vector<std::string> splitDots(const std::string& s) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, '.')) parts.push_back(part);
  return parts;
}

}  // namespace

std::optional<AssetsManifest> AssetsManifest::parse(const std::string& text, std::string& error) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string parseErrors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors)) {
      error = "not JSON: " + parseErrors;
      while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
      return std::nullopt;
    }
    // Has to precede the lookups by name, which JsonCpp allows only on an object or null. A
    // missing key then reads as null and fails the type checks below.
    if (!root.isObject()) {
      error = "not a JSON object";
      return std::nullopt;
    }
    AssetsManifest m;
    const Json::Value& version = root["version"];
    if (!version.isString() || version.asString().empty() || !isValidUtf8(version.asString())) {
      error = "\"version\" must be a non-empty UTF-8 string";
      return std::nullopt;
    }
    m.version = version.asString();
    for (auto [field, out] : {std::pair{"packageUrl", &m.packageUrl}, std::pair{"remoteManifestUrl", &m.remoteManifestUrl}}) {
      const Json::Value& v = root[field];
      if (!v.isString() || !isHttpUrl(v.asString()) || !isValidUtf8(v.asString())) {
        error = std::string("\"") + field + "\" must be an http or https URL";
        return std::nullopt;
      }
      *out = v.asString();
    }
    // A missing or null list is accepted and means a manifest without assets.
    const Json::Value& assets = root["assets"];
    if (!assets.isNull() && !assets.isObject()) {
      error = "\"assets\" must be an object";
      return std::nullopt;
    }
    if (assets.isObject()) {
      for (const auto& path : assets.getMemberNames()) {
        const Json::Value& entry = assets[path];
        if (!isValidUtf8(path)) {
          error = "asset path \"" + path + "\" is not valid UTF-8";
          return std::nullopt;
        }
        // The path is later appended to the storage folder, so it must stay inside it and clear of
        // the updater's own work folders.
        if (!FileUtils::isSafeName(path, true) || detail::isReservedPath(path)) {
          error = "asset path \"" + path + "\" is not allowed";
          return std::nullopt;
        }
        if (!entry.isObject() || !entry["md5"].isString()) {
          error = "asset \"" + path + "\" needs an \"md5\" string";
          return std::nullopt;
        }
        Asset asset;
        asset.path = path;
        asset.md5 = entry["md5"].asString();
        if (!isHex32(asset.md5)) {
          error = "asset \"" + path + "\" has a malformed md5";
          return std::nullopt;
        }
        // Absent or null means false; a number or a string such as "true" is refused, not
        // converted.
        const Json::Value& zip = entry["zip"];
        if (!zip.isNull() && !zip.isBool()) {
          error = "asset \"" + path + "\": \"zip\" must be true or false";
          return std::nullopt;
        }
        asset.zip = zip.isBool() && zip.asBool();
        m.assets[path] = std::move(asset);
      }
    }
    return m;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string AssetsManifest::toJson() const {
  Json::Value root(Json::objectValue);
  root["version"] = version;
  root["packageUrl"] = packageUrl;
  root["remoteManifestUrl"] = remoteManifestUrl;
  // Starts as an object so that a manifest without assets writes an empty object and not null.
  Json::Value list(Json::objectValue);
  for (const auto& [path, asset] : assets) {
    Json::Value entry(Json::objectValue);
    entry["md5"] = asset.md5;
    // Left out when false, which parse reads back as false.
    if (asset.zip) entry["zip"] = true;
    list[path] = entry;
  }
  root["assets"] = list;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  return Json::writeString(writer, root) + "\n";
}

// The first differing pair of parts decides; if there is none, the version with more parts is
// newer, so "1.2.0" beats "1.2". "1.02" and "1.2" have equal values, so neither is newer.
bool isVersionNewer(const std::string& a, const std::string& b) {
  auto pa = splitDots(a), pb = splitDots(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    if (i >= pa.size()) return false;
    if (i >= pb.size()) return true;
    // One non-numeric side makes the pair compare as text: "2b" against "10" is newer, because '2'
    // sorts after '1'.
    if (isNumber(pa[i]) && isNumber(pb[i])) {
      if (int c = compareNumbers(pa[i], pb[i])) return c > 0;
    } else if (pa[i] != pb[i]) {
      return pa[i] > pb[i];
    }
  }
  return false;
}

const char* assetsEventCodeName(AssetsEvent::Code code) {
  switch (code) {
    case AssetsEvent::Code::NoLocalManifest: return "no local manifest";
    case AssetsEvent::Code::ManifestDownloadFailed: return "manifest download failed";
    case AssetsEvent::Code::ManifestParseFailed: return "manifest parse failed";
    case AssetsEvent::Code::NewVersionFound: return "new version found";
    case AssetsEvent::Code::AlreadyUpToDate: return "already up to date";
    case AssetsEvent::Code::UpdateProgression: return "update progression";
    case AssetsEvent::Code::AssetUpdated: return "asset updated";
    case AssetsEvent::Code::ErrorUpdating: return "error updating";
    case AssetsEvent::Code::UpdateFinished: return "update finished";
    case AssetsEvent::Code::UpdateFailed: return "update failed";
    case AssetsEvent::Code::DecompressionError: return "decompression error";
  }
  // Reached only for a value outside the enumerators, since each has its case above.
  return "?";
}

}  // namespace engine
