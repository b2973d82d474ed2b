#include "play/automation.h"

namespace play {

// Built without the machines' looks: there is no machine to drive.
void registerAutomation() {}

}  // namespace play
