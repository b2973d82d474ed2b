#pragma once
// The start-up's part of the desktop program: the scenes "launch" (the whole launch; the
// default when no --scene is given), "loading-lobby" and "loading-game", the shell commands
// "wait" and "messages", and the launch options --backend URL, --static URL and --seed N.
#include <string>

namespace app {

void registerAutomation();
// True when `option` is one of the launch options (it then takes one value).
bool isLaunchOption(const std::string& option);
// False (with a line on standard error) for a value the option cannot take.
bool setLaunchOption(const std::string& option, const std::string& value);

}  // namespace app
