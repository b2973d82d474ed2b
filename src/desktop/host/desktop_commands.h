#pragma once
// Automation commands for the headless shell (build/bin/mzo --headless --script):
//   {"cmd":"settings"}                                   every key with its type and value
//   {"cmd":"set","key":K,"type":"bool"|"int"|"float"|"string","value":V}   (not flushed)
//   {"cmd":"flush"}
//   {"cmd":"host","name":N,"params":{...}}               a host message, delivered from a
//                                                         thread of its own as the host would
// Results are objects with "ok" (and "error" when false).
#include <json/value.h>

namespace desktop {

// True when the command is one of the above; result is filled either way it was ours.
bool handleDesktopCommand(const Json::Value& command, Json::Value& result);

}  // namespace desktop
