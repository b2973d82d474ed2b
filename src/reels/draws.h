#pragma once
// The views' draws from the game's 48-bit stream, and the sounds they ask for.
#include <cstdlib>
#include <functional>
#include <string>

namespace reels {

// lrand48() reduced modulo m (m > 0).
inline long draw(long m) { return m > 0 ? lrand48() % m : 0; }
// A uniform fraction in [0, 1): one lrand48() draw over its range 2^31.
inline double fraction() { return static_cast<double>(lrand48()) / 2147483648.0; }

// Plays a sound effect by the game's name (nothing for an empty name); the effect id or 0.
unsigned playSound(const std::string& name);
void stopSound(unsigned id);
// Sees every sound the views ask for (the automation log); empty to stop.
void setSoundObserver(std::function<void(const std::string& name)> observer);

// Logs `line` once per distinct text, so a name missing in a spinning reel costs one line.
void logOnce(const std::string& line);
// Forgets the lines logged so far (tests).
void forgetLoggedLines();

}  // namespace reels
