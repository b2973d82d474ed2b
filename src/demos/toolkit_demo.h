#pragma once
// The toolkit's demo scenes for the automation shell: "ui_dialog" (a dialog over a scene),
// "ui_toast", "ui_count" (a label counting to 1,000,000), "ui_flight" (coin and gem flights
// over their drawn paths) and "ui_rain" (the money rain), all made from the placeholder art.
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace demos {

std::vector<std::string> toolkitDemoNames();
// Null for an unknown name.
engine::Scene* createToolkitDemo(const std::string& name);

}  // namespace demos
