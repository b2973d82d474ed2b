#include "desktop/host/automation.h"

#include "desktop/host/desktop_commands.h"
#include "platform/automation/shell.h"

namespace desktop {

void registerAutomation() {
  for (const char* name : {"settings", "set", "flush", "host"}) {
    engine::registerAutomationCommand(name, [](const Json::Value& command) {
      Json::Value result;
      handleDesktopCommand(command, result);
      return result;
    });
  }
  // Answered by the host once the start-up installs it (DesktopHost::install registers the real
  // ones); listed from the start so --help and "commands" name them.
  for (const char* name : {"sandbox", "ad"}) {
    engine::registerAutomationCommand(name, [](const Json::Value&) {
      Json::Value result(Json::objectValue);
      result["ok"] = false;
      result["error"] = "the desktop host is not installed yet (the start-up installs it)";
      return result;
    });
  }
}

}  // namespace desktop
