#pragma once
// The desktop host's automation commands: "settings", "set", "flush" and "host" (see
// desktop_commands.h for their fields).
namespace desktop {

void registerAutomation();

}  // namespace desktop
