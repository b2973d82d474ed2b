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
}

}  // namespace desktop
