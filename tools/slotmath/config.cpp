/*
 * Turns machine descriptions into MachineConfig values and back: from the engine's built-in
 * tables, or from JSON text that is checked member by member. Number lists keep their
 * comma-separated spelling; this code splits them into integers only to check or compare them, and
 * configure hands the text itself to the engine. Reading goes from load_config through
 * parse_config to from_json, whose helpers throw BadFile at the first fault, and parse_config
 * turns that into an empty result and one message. Writing goes from config_text through
 * config_json, with the member names that from_json accepts.
 */
#include "config.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "slot/evaluation.h"
#include "slot/machines.h"

namespace slotmath {
namespace {

// Written into each export and compared as a whole on reading, so a changed text shuts out files
// that carry the old one. A file without the member is still accepted.
constexpr const char* kFormat = "mzo-slot machine 1";
// Bounds the sum of all weights, because the shuffle's work grows with the square of the pool
// size: twice the symbols cost about four times the time.
constexpr long long kMaxPoolSymbols = 100000;

std::vector<int> ints(const std::string& list) { return zanvik::utils2::str_2_vint(list, ","); }

// from_json compares against the same two spellings, so both places have to change together.
const char* style_name(Family f) { return f == Family::roll_down ? "roll-down" : "drop-down"; }

struct BadFile {
  std::string why;
};

// Marked noreturn because callers go straight on to use the value they have just checked. An empty
// member stands for the root: "must be an object" then reads "the file must be an object", while a
// named member gives "rows: is missing".
[[noreturn]] void bad(const std::string& member, const std::string& why) {
  throw BadFile{member.empty() ? "the file " + why : member + ": " + why};
}

// A comma list of integers: digits with an optional sign, white space around, an optional
// trailing comma. The engine reads anything, but a designer's typo should not become a zero.
std::string int_list(const Json::Value& v, const std::string& member, size_t* count = nullptr) {
  // asString would also turn a bare number such as 5 into text, so the type is checked first.
  if (!v.isString()) bad(member, "must be a text of comma-separated integers");
  const std::string s = v.asString();
  size_t n = 0, i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    // Marks where the digits begin, past any sign: a lone "-" or the gap in "1,,2" leaves j equal
    // to it and is refused.
    const size_t digits = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j == digits) bad(member, "'" + s + "' is not a comma-separated list of integers");
    // Nine digits at most keep the value inside a 32-bit int (999999999 is below 2147483647).
    // Leading zeros count as digits, so 0000000001 is refused too.
    if (j - digits > 9) bad(member, "'" + s.substr(i, j - i) + "' is too large");
    ++n;
    i = j;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) break;
    if (s[i] != ',') bad(member, "'" + s + "' is not a comma-separated list of integers");
    ++i;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  if (n == 0) bad(member, "is empty");
  if (count) *count = n;
  return s;
}

int integer(const Json::Value& v, const std::string& member, int lo, int hi) {
  // isInt comes first because asInt throws jsoncpp's own exception for a value it cannot convert,
  // and parse_config catches nothing but BadFile.
  if (!v.isInt() || v.asInt() < lo || v.asInt() > hi)
    bad(member, "must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v.asInt();
}

// Expects an object, which the callers settle by running only() first. The returned reference
// points into o and lives no longer than it.
const Json::Value& need(const Json::Value& o, const std::string& key, const std::string& where) {
  if (!o.isMember(key)) bad(where.empty() ? key : where + "." + key, "is missing");
  return o[key];
}

// Refuses unknown members as well as non-objects, so a misspelt optional key such as
// "special_limit" is reported instead of silently leaving the list empty.
void only(const Json::Value& o, const std::string& where, std::initializer_list<const char*> keys) {
  if (!o.isObject()) bad(where, "must be an object");
  for (const std::string& name : o.getMemberNames())
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return name == k; }))
      bad(where.empty() ? name : where + "." + name, "is not a member of a machine file");
}

std::vector<CombConfig> combs_of(const Json::Value& root, const char* key, bool required) {
  std::vector<CombConfig> out;
  // required concerns the key alone: a present but empty list passes and gives no combinations.
  if (!root.isMember(key)) {
    if (required) bad(key, "is missing");
    return out;
  }
  const Json::Value& list = root[key];
  if (!list.isArray()) bad(key, "must be a list");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    only(list[i], at, {"code", "type", "counts", "multiples"});
    CombConfig c;
    c.code = integer(need(list[i], "code", at), at + ".code", 0, 1 << 30);
    c.type = integer(need(list[i], "type", at), at + ".type", 0, 1 << 30);
    size_t counts = 0, multiples = 0;
    c.counts = int_list(need(list[i], "counts", at), at + ".counts", &counts);
    c.multiples = int_list(need(list[i], "multiples", at), at + ".multiples", &multiples);
    // The two lists are read side by side, so "3,4,5" with "10,50" is refused: it would leave the
    // third count without a multiple.
    if (counts != multiples)
      bad(at + ".multiples", "has " + std::to_string(multiples) + " entries, counts has " + std::to_string(counts));
    out.push_back(c);
  }
  return out;
}

// Serves both special lists; value_key is "limits" or "chances" and names the member that stands
// beside codes, in the check as well as in the messages. A missing key gives an empty list and is
// not a fault.
std::vector<SpecialConfig> specials_of(const Json::Value& root, const char* key, const char* value_key) {
  std::vector<SpecialConfig> out;
  if (!root.isMember(key)) return out;
  const Json::Value& list = root[key];
  if (!list.isArray()) bad(key, "must be a list");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    only(list[i], at, {"codes", value_key});
    size_t codes = 0, values = 0;
    SpecialConfig s;
    s.code = int_list(need(list[i], "codes", at), at + ".codes", &codes);
    s.value = int_list(need(list[i], value_key, at), at + "." + value_key, &values);
    if (codes != values)
      bad(at + "." + value_key, "has " + std::to_string(values) + " entries, codes has " + std::to_string(codes));
    out.push_back(s);
  }
  return out;
}

// Checks run from the outside in: the key set of an object before its members, and reels before
// the paylines that are measured against it. The first fault ends the reading, so a file with
// several faults reports one at a time.
MachineConfig from_json(const Json::Value& root) {
  only(root, "", {"format", "machine", "style", "rows", "reels", "symbols", "paylines", "special_limits",
                  "special_chances", "line_combinations", "window_combinations"});
  if (root.isMember("format") && root["format"] != kFormat)
    bad("format", std::string("must be \"") + kFormat + "\"");
  MachineConfig c;
  if (root.isMember("machine")) c.machine = integer(root["machine"], "machine", 0, 1 << 30);
  const Json::Value& style = need(root, "style", "");
  if (style == "roll-down") c.family = Family::roll_down;
  else if (style == "drop-down") c.family = Family::drop_down;
  else bad("style", "must be \"roll-down\" or \"drop-down\"");
  c.rows = integer(need(root, "rows", ""), "rows", 1, kMaxRows);
  c.reels = integer(need(root, "reels", ""), "reels", 2, kMaxReels);
  const Json::Value& sy = need(root, "symbols", "");
  only(sy, "symbols", {"codes", "types", "cells", "weights"});
  size_t n[4] = {};
  c.codes = int_list(need(sy, "codes", "symbols"), "symbols.codes", &n[0]);
  c.types = int_list(need(sy, "types", "symbols"), "symbols.types", &n[1]);
  c.cells = int_list(need(sy, "cells", "symbols"), "symbols.cells", &n[2]);
  c.weights = int_list(need(sy, "weights", "symbols"), "symbols.weights", &n[3]);
  const char* names[4] = {"codes", "types", "cells", "weights"};
  for (int i = 1; i < 4; ++i)
    if (n[i] != n[0])
      bad(std::string("symbols.") + names[i], "has " + std::to_string(n[i]) + " entries, codes has " + std::to_string(n[0]));
  // The pool shuffle inserts one copy at a time (quadratic in the pool's size), as the game does.
  long long pool = 0;
  // Summed in long long because a single weight may have nine digits: three of 999999999 already
  // add up to 2999999997, beyond a 32-bit int.
  for (int w : ints(c.weights)) {
    if (w < 0) bad("symbols.weights", "holds a negative weight");
    pool += w;
  }
  if (pool > kMaxPoolSymbols)
    bad("symbols.weights", "the pools would hold " + std::to_string(pool) + " symbols, at most " + std::to_string(kMaxPoolSymbols));
  const Json::Value& lines = need(root, "paylines", "");
  if (!lines.isArray() || lines.empty()) bad("paylines", "must be a list of at least one line");
  for (Json::ArrayIndex i = 0; i < lines.size(); ++i) {
    size_t cells = 0;
    const std::string at = "paylines[" + std::to_string(i) + "]";
    c.paylines.push_back(int_list(lines[i], at, &cells));
    // Only the number of rows is checked, not their range; Kernel::compile reads a row outside the
    // window as a cell outside the reels.
    if (static_cast<int>(cells) != c.reels) bad(at, "needs one row per reel (" + std::to_string(c.reels) + ")");
  }
  // The kernel's quick evaluators keep one bit per line in a 64-bit word; with more lines they are
  // switched off.
  if (c.paylines.size() > 64) bad("paylines", "at most 64 lines");
  c.special_limits = specials_of(root, "special_limits", "limits");
  c.special_chances = specials_of(root, "special_chances", "chances");
  c.line_combinations = combs_of(root, "line_combinations", true);
  c.window_combinations = combs_of(root, "window_combinations", false);
  size_t entries = 0;
  for (const auto* list : {&c.line_combinations, &c.window_combinations})
    for (const CombConfig& comb : *list) entries += ints(comb.counts).size();
  // The total is over single counts entries, not list items: one combination with counts "3,4,5"
  // adds 3. The kernel keeps combination indices in int16_t, whose largest value is 32767.
  if (entries > 10000) bad("line_combinations", "with window_combinations more than 10000 combinations");
  return c;
}

Json::Value combs_json(const std::vector<CombConfig>& combs) {
  Json::Value list(Json::arrayValue);
  for (const CombConfig& c : combs) {
    Json::Value o;
    o["code"] = c.code;
    o["type"] = c.type;
    o["counts"] = c.counts;
    o["multiples"] = c.multiples;
    list.append(o);
  }
  return list;
}

Json::Value specials_json(const std::vector<SpecialConfig>& list, const char* value_key) {
  Json::Value out(Json::arrayValue);
  for (const SpecialConfig& s : list) {
    Json::Value o;
    o["codes"] = s.code;
    o[value_key] = s.value;
    out.append(o);
  }
  return out;
}

}  // namespace

MachineConfig builtin_config(int machine) {
  const zanvik::machine_info* m = zanvik::find_machine(machine);
  // An unknown number returns this default: no machine label and empty lists. Callers can tell by
  // the label, which is set for a found machine only.
  MachineConfig c;
  if (!m) return c;
  c.machine = machine;
  c.family = m->style == zanvik::kStyleDropDown ? Family::drop_down : Family::roll_down;
  c.rows = m->rows;
  c.reels = m->reels;
  c.codes = m->codes;
  c.types = m->types;
  c.cells = m->pcs;
  c.weights = m->weights;
  for (std::string_view l : m->paylines) c.paylines.emplace_back(l);
  for (const zanvik::special_rule& r : zanvik::kSpecialLimits) c.special_limits.push_back({std::string(r.code), std::string(r.value)});
  for (const zanvik::special_rule& r : zanvik::kSpecialChances) c.special_chances.push_back({std::string(r.code), std::string(r.value)});
  for (const zanvik::comb_rule& r : m->combs)
    c.line_combinations.push_back({r.code, r.type, std::string(r.counts), std::string(r.multiples)});
  for (const zanvik::comb_rule& r : zanvik::kWindowCombs)
    c.window_combinations.push_back({r.code, r.type, std::string(r.counts), std::string(r.multiples)});
  return c;
}

void configure(zanvik::engine& e, const MachineConfig& c) {
  using zanvik::parser;
  using zanvik::spinner;
  // Lists are applied in their stored order, which matters for combinations: between matching ones
  // of equal multiple the kernel keeps the later one in the engine's table.
  for (const std::string& line : c.paylines) parser::prepare_paylines(e.parser, line);
  spinner::prepare(e.spinner, c.codes, c.types, c.cells, c.weights, c.rows, c.reels);
  for (const SpecialConfig& s : c.special_limits) spinner::prepare_specials_limits(e.spinner, s.code, s.value);
  for (const SpecialConfig& s : c.special_chances) spinner::prepare_specials_posibis(e.spinner, s.code, s.value);
  for (const CombConfig& r : c.line_combinations) parser::prepare_combs(e.parser, r.code, r.type, r.counts, r.multiples);
  for (const CombConfig& r : c.window_combinations) parser::prepare_wicombs(e.parser, r.code, r.type, r.counts, r.multiples);
}

Json::Value config_json(const MachineConfig& c) {
  Json::Value o;
  o["format"] = kFormat;
  // Left out when unset: from_json accepts a missing machine but would refuse a null.
  if (c.machine) o["machine"] = *c.machine;
  o["style"] = style_name(c.family);
  o["rows"] = c.rows;
  o["reels"] = c.reels;
  o["symbols"]["codes"] = c.codes;
  o["symbols"]["types"] = c.types;
  o["symbols"]["cells"] = c.cells;
  o["symbols"]["weights"] = c.weights;
  o["paylines"] = Json::Value(Json::arrayValue);
  for (const std::string& l : c.paylines) o["paylines"].append(l);
  o["special_limits"] = specials_json(c.special_limits, "limits");
  o["special_chances"] = specials_json(c.special_chances, "chances");
  o["line_combinations"] = combs_json(c.line_combinations);
  o["window_combinations"] = combs_json(c.window_combinations);
  return o;
}

std::string config_text(const MachineConfig& c) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  // jsoncpp keeps object members sorted by name, so equal configurations give equal text whatever
  // the order of assignment in config_json.
  return Json::writeString(w, config_json(c)) + "\n";
}

std::optional<MachineConfig> parse_config(const std::string& text, std::string* error) {
  Json::CharReaderBuilder b;
  // Strict mode refuses comments, repeated keys and text after the document, which the default
  // reader lets pass.
  Json::CharReaderBuilder::strictMode(&b.settings_);
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value root;
  std::string errs;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errs)) {
    // jsoncpp's report spans lines: keep its first finding on one line.
    std::string line;
    for (char ch : errs) line += ch == '\n' ? ' ' : ch;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (error) *error = "not valid JSON: " + line;
    return std::nullopt;
  }
  try {
    return from_json(root);
  } catch (const BadFile& e) {
    // Only BadFile is caught, so a new check in from_json has to report through bad to reach the
    // caller as a message.
    if (error) *error = e.why;
    return std::nullopt;
  }
}

std::optional<MachineConfig> load_config(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (s.str().size() > (size_t{16} << 20)) {
    if (error) *error = path + ": larger than 16 MB, not a machine file";
    return std::nullopt;
  }
  std::optional<MachineConfig> c = parse_config(s.str(), error);
  // parse_config fills *error on each empty return, so there is a message here to put the path in
  // front of.
  if (!c && error) *error = path + ": " + *error;
  return c;
}

// Compares the parsed numbers position by position, so the order inside lists and between them
// counts: swapping two different paylines makes the machines different. The machine label takes no
// part, which lets machines_sharing find twins under other numbers.
bool same_mathematics(const MachineConfig& a, const MachineConfig& b) {
  auto combs = [](const std::vector<CombConfig>& v) {
    std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>> out;
    for (const CombConfig& c : v) out.emplace_back(c.code, c.type, ints(c.counts), ints(c.multiples));
    return out;
  };
  auto specials = [](const std::vector<SpecialConfig>& v) {
    std::vector<std::pair<std::vector<int>, std::vector<int>>> out;
    for (const SpecialConfig& s : v) out.emplace_back(ints(s.code), ints(s.value));
    return out;
  };
  auto lines = [](const std::vector<std::string>& v) {
    std::vector<std::vector<int>> out;
    for (const std::string& l : v) out.push_back(ints(l));
    return out;
  };
  return a.family == b.family && a.rows == b.rows && a.reels == b.reels && ints(a.codes) == ints(b.codes) &&
         ints(a.types) == ints(b.types) && ints(a.cells) == ints(b.cells) && ints(a.weights) == ints(b.weights) &&
         lines(a.paylines) == lines(b.paylines) && specials(a.special_limits) == specials(b.special_limits) &&
         specials(a.special_chances) == specials(b.special_chances) &&
         combs(a.line_combinations) == combs(b.line_combinations) &&
         combs(a.window_combinations) == combs(b.window_combinations);
}

std::vector<int> machines_sharing(int machine) {
  std::vector<int> out;
  const MachineConfig c = builtin_config(machine);
  for (int m = 1; m <= zanvik::kMachineCount; ++m)
    if (m == machine || same_mathematics(c, builtin_config(m))) out.push_back(m);
  return out;
}

}  // namespace slotmath
