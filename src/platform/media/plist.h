#pragma once
// The XML property lists of sprite sheets and particle definitions, read into JSON values:
// dict → object, array → array, string/date/data → string, integer → Int64, real → double,
// true/false → bool.
#include <cstddef>
#include <string>

#include <json/value.h>

namespace engine::media {

// Larger property lists are refused unread; sheets and particle files are a few kilobytes.
inline constexpr size_t kMaxPlistBytes = 16 * 1024 * 1024;

// False with a reason (and `out` null) when the text is not a well-formed property list:
// not XML (pugixml), nested deeper than 64 levels, or of the wrong shape. A document type's
// entities are never expanded.
bool parsePlist(const std::string& text, Json::Value& out, std::string& error);

// "{{x,y},{w,h}}" and "{a,b}" as sheets write them. False when malformed.
bool parsePlistRect(const std::string& text, float out[4]);
bool parsePlistPair(const std::string& text, float out[2]);

}  // namespace engine::media
