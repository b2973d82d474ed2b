/*
 * Registers the demo scenes by name with a function that builds each, so a scene is created only
 * when its name is requested.
 */
#include "demos/automation.h"

#include "demos/media_demo.h"
#include "demos/runtime_demo.h"
#include "demos/toolkit_demo.h"
#include "platform/automation/shell.h"

namespace demos {

void registerAutomation() {
  engine::registerAutomationScene("demo", createRuntimeDemo);
  engine::registerAutomationScene("media-demo", createMediaDemo);
  // The names come from the toolkit itself, so a demo added to that list is registered without a
  // change here.
  for (const auto& name : toolkitDemoNames())
    engine::registerAutomationScene(name, [name] { return createToolkitDemo(name); });
}

}  // namespace demos
