#pragma once
// The machine views' automation-shell commands: "reels" (a machine's view on its own scene),
// "reels_spin", "reels_stop" and "reels_state".
namespace reels {

void registerAutomation();

}  // namespace reels
