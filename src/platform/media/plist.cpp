/*
 * Turns the text of an XML property list into one JSON value, and reads the brace strings that
 * hold pairs and rectangles. parsePlist parses the XML, insists on a single plist element with a
 * single value in it, and hands that value to readValue, which recurses through dicts and arrays.
 * A failure deep inside travels back as false with its reason in error, and the caller's result
 * stays null.
 */
#include "platform/media/plist.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine::media {

namespace {

// Bounds the recursion of readValue and so its use of the stack. The outermost value has depth 0,
// so one at depth 64 is still read and one at 65 is refused.
constexpr int kMaxDepth = 64;

// Every text and CDATA child joined (a comment may split a string).
std::string textOf(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  return out;
}

// The element children only: comments and processing instructions are not values.
std::vector<pugi::xml_node> elementsOf(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) out.push_back(child);
  return out;
}

bool readValue(const pugi::xml_node& node, Json::Value& out, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "nested too deeply";
    return false;
  }
  const std::string tag = node.name();
  if (tag == "true" || tag == "false") {
    out = (tag == "true");
    return true;
  }
  if (tag == "dict") {
    out = Json::Value(Json::objectValue);
    auto children = elementsOf(node);
    // Children are taken in pairs, key at i and value at i + 1, so an odd count ends in a key
    // without a value. A repeated key keeps its last value.
    for (size_t i = 0; i < children.size(); i += 2) {
      if (std::string(children[i].name()) != "key") {
        error = std::string("<key> expected in <dict>, found <") + children[i].name() + ">";
        return false;
      }
      if (i + 1 >= children.size()) {
        error = "<key> without a value in <dict>";
        return false;
      }
      Json::Value value;
      if (!readValue(children[i + 1], value, depth + 1, error)) return false;
      out[textOf(children[i])] = std::move(value);
    }
    return true;
  }
  if (tag == "array") {
    out = Json::Value(Json::arrayValue);
    for (const pugi::xml_node& child : elementsOf(node)) {
      Json::Value value;
      if (!readValue(child, value, depth + 1, error)) return false;
      out.append(std::move(value));
    }
    return true;
  }
  const std::string text = textOf(node);
  if (tag == "string" || tag == "date" || tag == "data") {
    out = text;
    return true;
  }
  if (tag == "integer" || tag == "real") {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\n' || *begin == '\t' || *begin == '\r') ++begin;
    char* end = nullptr;
    // strtod also accepts words such as inf and nan, hence the finite test below. Text left after
    // the number, as in 12px, is refused too.
    double v = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
    // Out-of-range integers would be undefined to convert; NaN and infinities are no numbers.
    if (end == begin || (end && *end) || !std::isfinite(v) || (tag == "integer" && std::fabs(v) >= 9.2e18)) {
      error = "<" + tag + "> holds \"" + text + "\"";
      return false;
    }
    // The bound of 9.2e18 lies below 2^63 (about 9.223e18), so the cast is defined. A fraction is
    // cut towards zero: 3.7 gives 3.
    if (tag == "integer") out = static_cast<Json::Int64>(v);
    else out = v;
    return true;
  }
  error = "unknown element <" + tag + ">";
  return false;
}

// Braces, commas and spaces all count as separators and their nesting is not checked:
// {{1,2},{3,4}} with count 4 gives 1, 2, 3, 4. Too few numbers, a fifth one or a letter gives
// false, and out may then be partly filled.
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
  if (text.size() > kMaxPlistBytes) {
    error = "larger than " + std::to_string(kMaxPlistBytes) + " bytes";
    return false;
  }
  // No parse_doctype: a document type (and any entity it declares) is skipped, and pugixml
  // expands only the five predefined entities and character references, so nothing grows.
  pugi::xml_document doc;
  // Whitespace is kept where it is an element's only content, so a string of one blank does not
  // become empty.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    error = std::string("not XML: ") + parsed.description() + " (near byte " + std::to_string(parsed.offset) + ")";
    return false;
  }
  auto roots = elementsOf(doc);
  if (roots.size() != 1 || std::string(roots[0].name()) != "plist") {
    error = "no <plist> element";
    return false;
  }
  auto values = elementsOf(roots[0]);
  if (values.size() != 1) {
    error = values.empty() ? "empty <plist>" : "<plist> holds more than one value";
    return false;
  }
  // Built apart from out, so a list that fails halfway leaves nothing of itself behind.
  Json::Value value;
  if (!readValue(values[0], value, 0, error)) return false;
  out = std::move(value);
  return true;
}

bool parsePlistRect(const std::string& text, float out[4]) { return parseNumbers(text, out, 4); }
bool parsePlistPair(const std::string& text, float out[2]) { return parseNumbers(text, out, 2); }

}  // namespace engine::media
