/*
 * Keeps process-wide device settings behind static functions and hands the platform work to
 * callbacks that a window backend installs. Messages are recorded and logged before a presenter is
 * tried, and the keep-screen-on wish is stored whether or not a handler exists. The budget clock
 * lives apart from this state, behind its own mutex.
 */
#include "platform/device.h"

#include <mutex>

#include <chrono>

#include "platform/log.h"

namespace engine {

namespace {
struct DeviceState {
  std::vector<Device::MessageBox> boxes;
  bool headless = true;
  bool keepScreenOn = false;
  std::array<uint32_t, 4> key{0, 0, 0, 0};
  bool keySet = false;
  std::function<bool(const Device::MessageBox&)> presenter;
  std::function<void(bool)> keepScreenOnHandler;
};
// Allocated once and never freed, so code that runs during static destruction can still use it.
DeviceState& state() {
  static auto* s = new DeviceState();
  return *s;
}
}  // namespace

void Device::messageBox(const std::string& message, const std::string& title) {
  state().boxes.push_back({message, title});
  log("MessageBox [%s]: %s", title.c_str(), message.c_str());
  if (state().headless || !state().presenter) return;
  // A copy, because a presenter that records or clears boxes while it runs would invalidate a
  // reference into the vector.
  MessageBox box = state().boxes.back();
  if (!state().presenter(box)) log("MessageBox: cannot be shown");
}

void Device::setMessageBoxPresenter(std::function<bool(const MessageBox&)> presenter) {
  state().presenter = std::move(presenter);
}

void Device::setKeepScreenOnHandler(std::function<void(bool)> handler) {
  state().keepScreenOnHandler = std::move(handler);
  // A new handler gets the stored wish at once, so it makes no difference whether the setting or
  // the handler came first.
  if (state().keepScreenOnHandler) state().keepScreenOnHandler(state().keepScreenOn);
}

const std::vector<Device::MessageBox>& Device::recordedMessageBoxes() { return state().boxes; }
void Device::clearRecordedMessageBoxes() { state().boxes.clear(); }
void Device::setHeadless(bool on) { state().headless = on; }
bool Device::isHeadless() { return state().headless; }

void Device::setKeepScreenOn(bool on) {
  state().keepScreenOn = on;
  if (state().keepScreenOnHandler) state().keepScreenOnHandler(on);
}

bool Device::isKeepScreenOn() { return state().keepScreenOn; }

void Device::setTextureArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
  state().key = {k0, k1, k2, k3};
  // Records that a key was given, whatever its words are.
  state().keySet = true;
}

std::array<uint32_t, 4> Device::getTextureArchiveKey() { return state().key; }
bool Device::hasTextureArchiveKey() { return state().keySet; }

// This can jump forwards or backwards when the system time is adjusted, so intervals belong to
// monotonicSeconds().
double Device::wallClockSeconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// The starting point is unspecified; only differences between two readings mean something.
double Device::monotonicSeconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

namespace {
std::mutex& budgetMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::function<double()>& budgetClock() {
  static auto* clock = new std::function<double()>();
  return *clock;
}
}  // namespace

double Device::budgetSeconds() {
  std::function<double()> clock;
  {
    // The clock is copied under the lock and called after it is released, so a clock that calls
    // setBudgetClock does not deadlock.
    std::lock_guard lock(budgetMutex());
    clock = budgetClock();
  }
  return clock ? clock() : monotonicSeconds();
}

void Device::setBudgetClock(std::function<double()> clock) {
  std::lock_guard lock(budgetMutex());
  budgetClock() = std::move(clock);
}

}  // namespace engine
