#pragma once
// Whether the window can open here, asked before the window loop starts (so that a machine
// without a screen gets one line at once, not an invisible window).
#include <string>

namespace desktop {

// Empty when a display can be opened; otherwise why not, in a few words.
std::string displayProblem();

}  // namespace desktop
