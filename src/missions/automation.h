#pragma once
// The missions' automation: the scenes "missions" and "missions-panels" and the shell command
// "missions" (see README.md).
#include <json/value.h>

class Task;

namespace missions {

void registerAutomation();
// The mission files copied into the settings when start-up has not done it yet, and parsed.
void ensureLineLoaded();
// {"account":…,"extra":…,"key":…,"type":…}
Json::Value recordJson(const Task& task);
// The "missions" command: {"count":N,"current":{record},"finished":[…]}; "current":N adopts N.
Json::Value missionsCommand(const Json::Value& command);

}  // namespace missions
