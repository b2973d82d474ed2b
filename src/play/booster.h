#pragma once
// The win booster: a multiplier bought per spin with gems. What the scene's setBooster does to
// its label, and the multiplier rule.
#include <cstdint>

namespace engine {
class Label;
}

namespace play {

// The multiplier applied to wins: the booster, or 1 when none is set.
inline int64_t boosterMultiplier(int booster) { return booster > 0 ? booster : 1; }

// Shown only above 0; pulses 1.2, 1.1, 1.0 (0.1 s each), then reads "X" + n.
void showBooster(engine::Label* label, int n);

}  // namespace play
