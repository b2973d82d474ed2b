#include "assets/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace mzo::assets {

namespace {

// Both sides must lie in 1 to 4096. "120x80" splits at index 3 and gives 120 and 80. On failure w
// and h may already have been overwritten.
bool parseSize(const std::string& text, int& w, int& h) {
  auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t used = 0;
    w = std::stoi(text.substr(0, x), &used);
    // stoi stops quietly at the first character it can't use, so "12ax80" is caught by comparing
    // the count used, 2, with the position of the x, 3.
    if (used != x) return false;
    std::string rest = text.substr(x + 1);
    h = std::stoi(rest, &used);
    if (used != rest.size()) return false;
  } catch (...) {
    // stoi throws both for text without a number and for overflow; either one is simply a bad
    // size.
    return false;
  }
  return w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

bool parseNumber(const std::string& text, double& value) {
  try {
    size_t used = 0;
    value = std::stod(text, &used);
    // Trailing text makes it fail: "3s" converts to 3 but uses one character of two.
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// Splits at blanks; "double quotes" keep blanks; '#' outside quotes ends the line.
std::vector<std::string> splitLine(const std::string& line, bool& unterminated) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word being empty, so a pair of quotes with nothing between them
  // still yields a word.
  bool inWord = false, quoted = false;
  unterminated = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    // A # inside a word is an ordinary character, so color=#ff8800 keeps its value.
    if (c == '#' && !inWord) break;
    // Counting \r as a blank keeps it off the last word of a line with Windows line ends.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word), word.clear(), inWord = false;
      continue;
    }
    inWord = true;
    if (c == '"') quoted = true;
    else word += c;
  }
  if (quoted) unterminated = true;
  if (inWord) words.push_back(word);
  return words;
}

bool hasExtension(const std::string& name, const std::string& ext) {
  // The name has to be longer than the extension, so ".png" alone doesn't pass.
  return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

// A name must stay inside the output folder.
bool safeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  std::stringstream parts(name);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  // Blanks also separate the fields of the generator's cache file, where a name has to read back
  // as one word. As unsigned char, bytes from 0x80 up stay out of the control range, so UTF-8
  // names pass.
  for (unsigned char c : name) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Options each kind understands; particles take their keys (checked when generating).
bool optionsKnown(const std::string& kind, const std::map<std::string, std::string>& options, std::string& why) {
  static const std::map<std::string, std::set<std::string>> known = {
      {"picture", {"shape", "color", "text", "even", "odd"}}, {"frame", {"shape", "color", "text"}}, {"sheet", {"texture"}},
      {"font", {"color", "bold"}},             {"skeleton", {"text", "color"}},       {"sound", {"score", "say", "loop"}},
      {"truetype", {}}};
  static const std::set<std::string> shapes = {"symbol", "round", "button", "panel", "circle",
                                               "ring",   "star",  "soft",   "digit",  "wheel", "pointer",
                                               "title",  "backdrop"};
  auto it = known.find(kind);
  if (it == known.end()) return true;
  for (const auto& [key, value] : options) {
    if (!it->second.count(key)) return why = "unknown option " + key + " for " + kind, false;
    if (key == "shape" && !shapes.count(value)) return why = "unknown shape " + value, false;
    if (key == "color" && (value.empty() || value[0] != '#' || (value.size() != 7 && value.size() != 9) ||
                           value.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos))
      return why = "color must be #rrggbb or #rrggbbaa", false;
  }
  return true;
}

const std::set<std::string> kParticlePresets = {"fireworks", "rain", "coins", "firefly", "blood", "stars", "burst"};

}  // namespace

// These words also go into fingerprints and cache keys, so renaming one makes the assets of that
// kind generate again.
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Picture: return "picture";
    case Kind::Sheet: return "sheet";
    case Kind::Font: return "font";
    case Kind::Particle: return "particle";
    case Kind::Skeleton: return "skeleton";
    case Kind::Sound: return "sound";
    case Kind::TrueType: return "truetype";
  }
  return "?";
}

// The fallback is for an absent key only; a key given with an empty value returns the empty text.
std::string Entry::option(const std::string& key, const std::string& fallback) const {
  auto it = options.find(key);
  return it == options.end() ? fallback : it->second;
}

// origin is left out on purpose of the key: moving an entry to another line or file leaves its
// text the same, while reordering its frames changes it. Options come from a map, so their order
// in the line has no effect.
std::string Entry::fingerprint() const {
  std::ostringstream out;
  out << kindName(kind) << '|' << name << '|' << width << 'x' << height << '|' << size << '|'
      << seconds << '|' << music << '|' << preset;
  for (const auto& [k, v] : options) out << '|' << k << '=' << v;
  for (const auto& f : frames) {
    out << "|frame:" << f.name << ':' << f.width << 'x' << f.height << ':' << f.rotated;
    for (const auto& [k, v] : f.options) out << ':' << k << '=' << v;
  }
  return out.str();
}

// Expands the first brace here and the rest by recursion on the text after it. A brace that is
// unclosed, empty or holds a bad range such as {5..2} returns the whole text unchanged, later
// braces included, so the result has at least one element.
std::vector<std::string> expandBraces(const std::string& text) {
  auto open = text.find('{');
  if (open == std::string::npos) return {text};
  auto close = text.find('}', open);
  if (close == std::string::npos) return {text};
  std::string inner = text.substr(open + 1, close - open - 1);
  std::string head = text.substr(0, open);
  std::vector<std::string> choices;
  auto dots = inner.find("..");
  if (dots != std::string::npos) {
    std::string a = inner.substr(0, dots), b = inner.substr(dots + 2);
    double from = 0, to = 0;
    if (!a.empty() && !b.empty() && parseNumber(a, from) && parseNumber(b, to) && from <= to &&
        to - from < 10000) {
      // A leading zero in a longer first number sets the width: {08..10} gives 08, 09, 10, but
      // {0..10} isn't padded.
      size_t width = (a.size() > 1 && a[0] == '0') ? a.size() : 0;
      for (int i = static_cast<int>(from); i <= static_cast<int>(to); ++i) {
        std::string n = std::to_string(i);
        if (n.size() < width) n.insert(0, width - n.size(), '0');
        choices.push_back(n);
      }
    }
  } else {
    std::stringstream parts(inner);
    std::string part;
    while (std::getline(parts, part, ',')) choices.push_back(part);
  }
  if (choices.empty()) return {text};
  std::vector<std::string> out;
  for (const auto& tail : expandBraces(text.substr(close + 1))) {
    for (const auto& c : choices) out.push_back(head + c + tail);
  }
  // Keep the left-most brace varying slowest: s{1,2}-{a,b} gives s1-a s1-b s2-a s2-b.
  std::vector<std::string> ordered;
  // out runs through the choices fastest: s1-a, s2-a, s1-b, s2-b. With two choices, c = 0 picks
  // indexes 0 and 2, s1-a and s1-b, which puts the left brace back in charge.
  size_t tails = out.size() / choices.size();
  for (size_t c = 0; c < choices.size(); ++c) {
    for (size_t t = 0; t < tails; ++t) ordered.push_back(out[t * choices.size() + c]);
  }
  return ordered;
}

void parseCatalogue(const std::string& text, const std::string& fileName, Catalogue& cat) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Entry* sheet = nullptr;  // the sheet that frame lines belong to
  std::set<std::string> seen;
  for (const auto& e : cat.entries) seen.insert(e.name);

  while (std::getline(lines, line)) {
    ++number;
    std::string where = fileName + ":" + std::to_string(number);
    bool unterminated = false;
    auto words = splitLine(line, unterminated);
    if (words.empty()) continue;
    auto fail = [&](const std::string& why) { cat.errors.push_back(where + ": " + why); };
    if (unterminated) {
      fail("unterminated quote");
      continue;
    }
    const std::string& kind = words[0];
    // Options are the key=value words after the positional ones.
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    for (size_t i = 1; i < words.size(); ++i) {
      auto eq = words[i].find('=');
      if (eq != std::string::npos && eq > 0) options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
      else positional.push_back(words[i]);
    }

    if (kind == "ignore") {
      for (const auto& p : positional) cat.ignored.push_back(p);
      continue;
    }
    std::string why;
    if (!optionsKnown(kind, options, why)) {
      fail(why);
      if (kind != "frame") sheet = nullptr;
      continue;
    }
    if (kind == "frame") {
      int w = 0, h = 0;
      if (!sheet) { fail("frame outside a sheet"); continue; }
      if (positional.size() < 2 || !parseSize(positional[1], w, h)) { fail("frame needs a name and WxH"); continue; }
      bool rotated = positional.size() > 2 && positional[2] == "rotated";
      for (const auto& n : expandBraces(positional[0])) {
        if (!safeName(n)) { fail("bad frame name " + n); continue; }
        if (std::any_of(sheet->frames.begin(), sheet->frames.end(), [&](const Frame& f) { return f.name == n; })) {
          fail("duplicate frame " + n);
          continue;
        }
        sheet->frames.push_back(Frame{n, w, h, rotated, options});
      }
      continue;
    }
    sheet = nullptr;
    if (positional.empty()) { fail("missing name"); continue; }

    Entry base;
    base.options = options;
    base.origin = where;
    bool ok = true;
    if (kind == "picture") {
      base.kind = Kind::Picture;
      ok = positional.size() >= 2 && parseSize(positional[1], base.width, base.height);
      if (!ok) fail("picture needs a name and WxH");
    } else if (kind == "sheet") {
      base.kind = Kind::Sheet;
    } else if (kind == "font") {
      base.kind = Kind::Font;
      double px = 0;
      ok = positional.size() >= 2 && parseNumber(positional[1], px) && px >= 6 && px <= 400;
      base.size = static_cast<int>(px);
      if (!ok) fail("font needs a name and a pixel size (6..400)");
    } else if (kind == "particle") {
      base.kind = Kind::Particle;
      base.preset = positional.size() >= 2 ? positional[1] : "burst";
      ok = kParticlePresets.count(base.preset) > 0;
      if (!ok) fail("unknown particle preset " + base.preset);
    } else if (kind == "skeleton") {
      base.kind = Kind::Skeleton;
      ok = positional.size() >= 2 && parseSize(positional[1], base.width, base.height);
      if (!ok) fail("skeleton needs a name and WxH");
    } else if (kind == "truetype") {
      base.kind = Kind::TrueType;
    } else if (kind == "sound") {
      base.kind = Kind::Sound;
      base.seconds = 0.25;
      for (size_t i = 1; i < positional.size(); ++i) {
        double s = 0;
        if (positional[i] == "music") base.music = true;
        else if (parseNumber(positional[i], s) && s > 0 && s <= 120) base.seconds = s;
        else { fail("bad sound word " + positional[i]); ok = false; }
      }
    } else {
      fail("unknown kind " + kind);
      continue;
    }
    if (!ok) continue;

    for (auto n : expandBraces(positional[0])) {
      if (base.kind == Kind::Sound) {
        if (n.rfind("sfx/", 0) == 0) n = n.substr(4);
        if (hasExtension(n, ".mp3")) n.resize(n.size() - 4);
      }
      if (base.kind == Kind::Particle && n.rfind("psx/", 0) == 0) n = n.substr(4);
      if (base.kind == Kind::Skeleton && hasExtension(n, ".json")) n.resize(n.size() - 5);
      bool extOk = true;
      switch (base.kind) {
        case Kind::Picture: extOk = hasExtension(n, ".png") || hasExtension(n, ".jpg"); break;
        case Kind::Sheet:
        case Kind::Particle: extOk = hasExtension(n, ".plist"); break;
        case Kind::Font: extOk = hasExtension(n, ".fnt"); break;
        case Kind::TrueType: extOk = hasExtension(n, ".ttf"); break;
        default: break;
      }
      if (!safeName(n) || !extOk) { fail("bad " + std::string(kindName(base.kind)) + " name " + n); continue; }
      std::string key = std::string(kindName(base.kind)) + ":" + n;
      if (!seen.insert(key).second) { fail("duplicate " + key); continue; }
      Entry e = base;
      e.name = n;
      cat.entries.push_back(std::move(e));
      if (e.kind == Kind::Sheet) sheet = &cat.entries.back();
    }
  }
}

Catalogue loadCatalogue(const std::string& folder) {
  Catalogue cat;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (item.path().extension() == ".cat") files.push_back(item.path());
  }
  if (ec) cat.errors.push_back(folder + ": " + ec.message());
  // Directory order is unspecified; sorting gives the entries and messages the same order on each
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    parseCatalogue(text.str(), f.filename().string(), cat);
  }
  return cat;
}

std::vector<std::string> Catalogue::knownNames() const {
  std::vector<std::string> names;
  for (const auto& e : entries) {
    switch (e.kind) {
      case Kind::Sound:
        for (const char* p : {"", "sfx/"}) {
          names.push_back(p + e.name);
          names.push_back(p + e.name + ".mp3");
        }
        break;
      case Kind::Particle:
        names.push_back(e.name);
        names.push_back("psx/" + e.name);
        break;
      case Kind::Skeleton:
        names.push_back(e.name + ".json");
        names.push_back(e.name + ".atlas");
        break;
      case Kind::Sheet: {
        names.push_back(e.name);
        auto slash = e.name.rfind('/');
        std::string folder = slash == std::string::npos ? "" : e.name.substr(0, slash + 1);
        std::string texture = e.option("texture");
        // The 6 is the length of ".plist", which parseCatalogue has required. ui/title.plist gives
        // ui/title_sheet.png, or ui/atlas.png with texture=atlas.png.
        names.push_back(texture.empty() ? e.name.substr(0, e.name.size() - 6) + "_sheet.png" : folder + texture);
        for (const auto& f : e.frames) names.push_back(f.name);
        break;
      }
      default:
        names.push_back(e.name);
    }
  }
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace mzo::assets
