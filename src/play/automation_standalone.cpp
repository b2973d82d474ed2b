#include "play/automation.h"

namespace play {

// Built without the machine views or the missions: there is no machine to drive.
void registerAutomation() {}

}  // namespace play
