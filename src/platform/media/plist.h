#pragma once
// The XML property lists of sprite sheets and particle definitions, read into JSON values:
// dict → object, array → array, string/date/data → string, integer → Int64, real → double,
// true/false → bool.
#include <string>

#include <json/value.h>

namespace engine::media {

// False with a reason (and `out` null) when the text is not a well-formed property list.
bool parsePlist(const std::string& text, Json::Value& out, std::string& error);

// "{{x,y},{w,h}}" and "{a,b}" as sheets write them. False when malformed.
bool parsePlistRect(const std::string& text, float out[4]);
bool parsePlistPair(const std::string& text, float out[2]);

}  // namespace engine::media
