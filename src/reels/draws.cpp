/*
 * Plays sound effects, telling one optional observer each name first, and logs repeated lines
 * once.
 */
#include "reels/draws.h"

#include <set>

#include "platform/log.h"
#include "platform/audio_engine.h"

namespace reels {

namespace {
std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> fn;
  return fn;
}
}  // namespace

unsigned playSound(const std::string& name) {
  // An empty name reaches neither observer nor audio engine; its 0 can go straight to stopSound,
  // which ignores it.
  if (name.empty()) return 0;
  if (auto& fn = observer()) fn(name);
  return ::engine::SimpleAudioEngine::getInstance()->playEffect(name);
}

void stopSound(unsigned id) {
  if (id) ::engine::SimpleAudioEngine::getInstance()->stopEffect(id);
}

// Replaces the previous observer; an empty function ends the reports.
void setSoundObserver(std::function<void(const std::string&)> fn) { observer() = std::move(fn); }

namespace {
std::set<std::string>& seenLines() {
  static std::set<std::string> seen;
  return seen;
}
}  // namespace

void logOnce(const std::string& line) {
  if (seenLines().insert(line).second) ::engine::logLine(line);
}

void forgetLoggedLines() { seenLines().clear(); }

}  // namespace reels
