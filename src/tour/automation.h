#pragma once
// The tour's commands: press (tap a shown node), expect (check another command's answer),
// stop (a captioned screenshot and the tour's index page), repeat (commands until an expect holds).
#include <json/value.h>

namespace tour {

Json::Value pressCommand(const Json::Value& command);
Json::Value expectCommand(const Json::Value& command);
Json::Value stopCommand(const Json::Value& command);
Json::Value repeatCommand(const Json::Value& command);
Json::Value drawCommand(const Json::Value& command);
void registerAutomation();

}  // namespace tour
