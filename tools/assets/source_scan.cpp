/*
 * Finds string literals in C++ sources that look like asset names, and reports those that no known
 * name, ignore pattern or data file accounts for. scanTree reads the files in sorted order and
 * passes each text to scanSource, which splits it into tokens and judges a literal by its own text
 * and the one or two tokens before it. Each hit keeps the text as written, a pattern with '*'
 * where the program fills something in, and its place. missingReferences then compares these with
 * the known names, through globMatch where a pattern has wildcards.
 */
#include "assets/source_scan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace mzo::assets {

namespace {

// For a String, text is the content without its quotes. Comments, numbers and character literals
// leave no token, so the neighbours of a literal are the code tokens around it. Lines count from
// 1.
struct Token {
  enum Type { Identifier, String, Punct } type;
  std::string text;
  int line;
};

// A small C++ lexer: enough to tell literals from comments and to see calls and assignments.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  int line = 1;
  // Adds the newlines of a stretch that is skipped in one jump, which the main loop never sees.
  auto count = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k) line += s[k] == '\n';
  };
  while (i < n) {
    char c = s[i];
    if (c == '\n') { ++line; ++i; continue; }
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      // A comment that is never closed runs to the end of the text.
      end = end == std::string::npos ? n : end + 2;
      count(i, end);
      i = end;
      continue;
    }
    if (c == '#') {  // preprocessor lines: #include <x.h> is no literal we care about
      size_t end = i;
      while (end < n && s[end] != '\n') {
        // A backslash at the end of the line carries the directive on to the next one.
        if (s[end] == '\\' && end + 1 < n && s[end + 1] == '\n') ++end, ++line;
        ++end;
      }
      std::string directive = s.substr(i, end - i);
      if (directive.find("include") == std::string::npos) {
        // keep defines: #define X "a.png" still names an asset
        auto rest = tokenize(directive.substr(1));
        // The '#' was cut off before the recursive call, which would otherwise meet the same
        // directive again without end. The inner call counts lines from 1, so its tokens are given
        // the line on which the directive ends.
        for (auto& t : rest) t.line = line, out.push_back(t);
      }
      i = end;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      std::string word = s.substr(start, i - start);
      // Raw string: R"delim( ... )delim", possibly with an encoding prefix.
      if (i < n && s[i] == '"' && !word.empty() && word.back() == 'R' &&
          (word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R")) {
        // The language allows at most 16 delimiter characters, so the parenthesis is at most 17
        // past the quote. Otherwise the rest of the text is given up, as its literals can no
        // longer be told apart.
        size_t paren = s.find('(', i + 1);
        if (paren == std::string::npos || paren - i > 17) { i = n; break; }
        // Builds the closing sequence: for R"x(a)x" it is )x" and the token text is a. Quotes and
        // backslashes inside stay as they are.
        std::string delim(1, ')');
        delim.append(s, i + 1, paren - i - 1);
        delim.push_back('"');
        size_t end = s.find(delim, paren + 1);
        if (end == std::string::npos) end = n;
        out.push_back({Token::String, s.substr(paren + 1, end - paren - 1), line});
        count(paren, end);
        i = std::min(n, end + delim.size());
        continue;
      }
      // Drops an encoding prefix: i already stands on the quote, so the next round reads the
      // literal as usual.
      if (i < n && s[i] == '"' && (word == "L" || word == "u" || word == "U" || word == "u8")) continue;
      if (i < n && s[i] == '\'' && (word == "L" || word == "u" || word == "U" || word == "u8")) continue;
      out.push_back({Token::Identifier, word, line});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Digit separators (1'000) must not open a character literal.
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '\'' ||
                       ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p'))))
        ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::string value;
      size_t k = i + 1;
      while (k < n && s[k] != c && s[k] != '\n') {
        if (s[k] == '\\' && k + 1 < n) {
          char e = s[k + 1];
          if (e == '\n') { ++line; k += 2; continue; }
          // Only \n and \t are translated; any other escape keeps the character after the
          // backslash, so \" gives a plain quote.
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          k += 2;
          continue;
        }
        value += s[k++];
      }
      if (c == '"') out.push_back({Token::String, value, line});
      i = k < n ? k + 1 : n;
      continue;
    }
    // Operators are split into single characters. A comparison such as sound == "x" therefore has
    // '=' and not an identifier two tokens before the literal, and scanSource does not take it for
    // an assignment.
    out.push_back({Token::Punct, std::string(1, c), line});
    ++i;
  }
  return out;
}

// Only s is lowered, so ext must be given in lower case, as in the table below.
bool endsWithCI(const std::string& s, const std::string& ext) {
  if (s.size() < ext.size()) return false;
  for (size_t k = 0; k < ext.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - ext.size() + k])) != ext[k]) return false;
  }
  return true;
}

const char* const kArtExtensions[] = {".png", ".jpg", ".plist", ".fnt", ".atlas", ".mp3", ".json"};

bool isArtName(const std::string& s) {
  for (const char* ext : kArtExtensions) {
    if (endsWithCI(s, ext)) return true;
  }
  return false;
}

// Drops text that cannot be a file name here: web addresses, anything with blanks, control
// characters, quotes or angle brackets. Bytes from 0x80 up pass, so UTF-8 names are kept. Refusing
// empty text also guarantees add() a pattern with a first character.
bool plausible(const std::string& s) {
  if (s.empty() || s.size() > 200) return false;
  if (s.find("://") != std::string::npos) return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '<' || c == '>') return false;
  }
  return true;
}

// printf conversions (%d, %02d, %s) and format fields ({}, {:02}) become '*'.
std::string toPattern(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 1 < s.size()) {
      if (s[i + 1] == '%') { out += '%'; ++i; continue; }
      // Skips flags, width, precision and length letters to reach the conversion letter:
      // "coin_%02d.png" becomes "coin_*.png".
      size_t k = i + 1;
      while (k < s.size() && std::strchr("0123456789.-+ #lhzj", s[k])) ++k;
      if (k < s.size() && std::isalpha(static_cast<unsigned char>(s[k]))) {
        out += '*';
        i = k;
        continue;
      }
    }
    if (s[i] == '{') {
      size_t close = s.find('}', i);
      if (close != std::string::npos) {
        out += '*';
        i = close;
        continue;
      }
    }
    out += s[i];
  }
  // A piece that starts mid-name ("-bonus.png", "_1.png", ".png" glued to a number) is a suffix.
  if (!out.empty() && (out[0] == '-' || out[0] == '_' || (out[0] == '.' && out.rfind("./", 0) != 0)))
    out = std::string(1, '*').append(out);
  if (!out.empty() && out.back() == '/') out += '*';
  return out;
}

bool soundCallee(const std::string& id) {
  static const std::set<std::string> names = {"playEffect", "preloadEffect", "unloadEffect",
                                              "playBackMusic", "preloadBackMusic", "playBackgroundMusic",
                                              "preloadBackgroundMusic"};
  return names.count(id) > 0;
}

// Fields that carry an effect name: sound, sound_stop, sound_speed_up, stop_sound, clickSound.
bool soundField(const std::string& id) {
  auto ends = [&](const std::string& tail) {
    return id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Matches by prefix or ending, so "sound_stop" and "clickSound" count but "sounds" does not.
  return id == "sound" || id.rfind("sound_", 0) == 0 || ends("_sound") || ends("Sound");
}

}  // namespace

// The whole text must match; '*' stands for any run, including an empty one and slashes. On a
// mismatch it returns to the latest '*' and lets it take one more character. With "a*b" and
// "abcb", the star first takes nothing, fails at 'c', then grows to "bc" and the final b matches.
bool globMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<Reference> scanSource(const std::string& text, const std::string& path) {
  std::vector<Reference> refs;
  auto tokens = tokenize(text);
  auto add = [&](const Token& t, bool tail) {
    if (!plausible(t.text)) return;
    std::string pattern = toPattern(t.text);
    // "s" + id + "wild.png" yields "*wild.png" here, which matches any known name with that
    // ending.
    if (tail && pattern.front() != '*') pattern.insert(0, 1, '*');
    std::string fixed = pattern;
    fixed.erase(std::remove(fixed.begin(), fixed.end(), '*'), fixed.end());
    // A bare extension (".png") or a pure wildcard says nothing about a name.
    bool bareExtension = fixed.size() > 1 && fixed[0] == '.' &&
                         std::all_of(fixed.begin() + 1, fixed.end(), [](unsigned char c) { return std::isalnum(c); });
    if (fixed.empty() || bareExtension) return;
    // Keeps both the raw text and the pattern; missingReferences compares the two to tell fixed
    // names from wildcard ones.
    refs.push_back({t.text, pattern, path + ":" + std::to_string(t.line)});
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.type != Token::String) continue;
    bool isSound = false;
    if (t.text.rfind("sfx/", 0) == 0) isSound = true;
    // The two tokens before the literal give its context: playEffect("x") makes it the first
    // argument of a sound call, and sound = "x" or sound{"x"} a sound field.
    if (k >= 2 && tokens[k - 1].type == Token::Punct && tokens[k - 2].type == Token::Identifier) {
      const std::string& punct = tokens[k - 1].text;
      const std::string& id = tokens[k - 2].text;
      if (punct == "(" && soundCallee(id)) isSound = true;
      if ((punct == "=" || punct == "{") && soundField(id)) isSound = true;
    }
    // The right-hand side of a '+' ("s" + id + "wild.png") is the end of a name, not a name.
    bool tail = k >= 1 && tokens[k - 1].type == Token::Punct && tokens[k - 1].text == "+";
    // Sounds are accepted without a file extension; any other literal needs one from the art list.
    if (isSound || isArtName(t.text)) add(t, tail);
  }
  return refs;
}

// files may be null; otherwise it receives the path of each source file that could be opened,
// which main turns into dependencies.
std::vector<Reference> scanTree(const std::string& folder, std::vector<std::string>* files) {
  std::vector<Reference> refs;
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  auto it = std::filesystem::recursive_directory_iterator(
      folder, std::filesystem::directory_options::skip_permission_denied, ec);
  // An error while walking ends the loop and keeps what was found so far. The separate fileEc
  // stops one unreadable entry from doing the same.
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    auto ext = it->path().extension().string();
    if (ext == ".h" || ext == ".hpp" || ext == ".cc" || ext == ".cpp" || ext == ".cxx" || ext == ".inl")
      paths.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the warnings in the same order from run to run.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    if (files) files->push_back(p.string());
    // Shown from the folder's parent ("src/play/game.cpp"), as a reader finds the file.
    auto base = std::filesystem::path(folder).lexically_normal();
    // With a trailing slash, as in "/work/src/", the last component is empty and parent_path()
    // only removes the slash. Without this step the shown paths would lose the "src" part.
    if (!base.has_filename()) base = base.parent_path();
    auto rel = std::filesystem::relative(p, base.parent_path(), ec).string();
    auto found = scanSource(text.str(), ec ? p.string() : rel);
    refs.insert(refs.end(), found.begin(), found.end());
  }
  return refs;
}

std::vector<Reference> missingReferences(const std::vector<Reference>& refs,
                                         const std::vector<std::string>& knownNames,
                                         const std::vector<std::string>& ignored,
                                         const std::vector<std::string>& dataFiles) {
  std::set<std::string> known(knownNames.begin(), knownNames.end());
  std::set<std::string> data(dataFiles.begin(), dataFiles.end());
  std::vector<Reference> missing;
  for (const auto& r : refs) {
    // The part after the last slash, or the whole name without one. Data files are listed by bare
    // name, so a use with a folder in front is matched this way.
    auto base = r.name.substr(r.name.rfind('/') == std::string::npos ? 0 : r.name.rfind('/') + 1);
    if (data.count(r.name) || data.count(base)) continue;
    if (std::any_of(ignored.begin(), ignored.end(), [&](const std::string& g) { return globMatch(g, r.name); }))
      continue;
    // No wildcards: the name has to be known exactly, folder included. Otherwise one matching
    // known name is enough, so "coin_%d.png" is satisfied by "coin_1.png" alone.
    if (r.pattern == r.name) {
      if (known.count(r.name)) continue;
    } else if (std::any_of(known.begin(), known.end(), [&](const std::string& n) { return globMatch(r.pattern, n); })) {
      continue;
    }
    // Repeated uses are not merged; each is reported with its own place.
    missing.push_back(r);
  }
  return missing;
}

}  // namespace mzo::assets
