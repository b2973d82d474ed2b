#pragma once
// Automation commands for the headless shell (build/bin/mzo --headless --script):
//   {"cmd":"settings"}                                   every key with its type and value
//   {"cmd":"set","key":K,"type":"bool"|"int"|"float"|"string","value":V}   (not flushed)
//   {"cmd":"flush"}
//   {"cmd":"host","name":N,"params":{...}}               a host message, delivered from a
//                                                         thread of its own as the host would
//   {"cmd":"sandbox", "ads":{MESSAGE: MODE}, "buy": MODE}  how the host answers; the result
//                                                         lists the messages it received since
//                                                         the last call ("received")
//   {"cmd":"ad","rewarded":true} | {"cmd":"ad","location":L}   runs an advertising chain until
//                                                         the host has nothing more to say
// Results are objects with "ok" (and "error" when false).
#include <memory>

#include <json/value.h>

namespace desktop {

// True when the command is one of the above; result is filled either way it was ours.
bool handleDesktopCommand(const Json::Value& command, Json::Value& result);

}  // namespace desktop

class DesktopHost;

namespace desktop {

// "sandbox" and "ad", answered by this host (DesktopHost::install calls it).
Json::Value sandboxCommand(DesktopHost& host, const Json::Value& command);
Json::Value adCommand(DesktopHost& host, const Json::Value& command);
// Lets the host answer and runs what its replies queue on the game thread, until both are quiet.
void settle(DesktopHost& host);
void registerSandboxCommands(const std::shared_ptr<DesktopHost>& host);

}  // namespace desktop
