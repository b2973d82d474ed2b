#pragma once
// The device: a native message box (recorded, not shown, in headless runs), keeping the
// screen on, the key of encrypted texture archives, and clocks.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Device {
 public:
  struct MessageBox {
    std::string message, title;
  };
  // Shows a modal box through the presenter; headless it is only recorded (and logged).
  static void messageBox(const std::string& message, const std::string& title);
  static const std::vector<MessageBox>& recordedMessageBoxes();
  static void clearRecordedMessageBoxes();
  // True: record instead of showing (the default until a window exists).
  static void setHeadless(bool on);
  static bool isHeadless();

  // How a window shows a box and keeps the screen on (the SDL backend installs these; a
  // presenter returning false has failed and is logged). Empty: recorded only.
  static void setMessageBoxPresenter(std::function<bool(const MessageBox&)> presenter);
  static void setKeepScreenOnHandler(std::function<void(bool)> handler);

  static void setKeepScreenOn(bool on);
  static bool isKeepScreenOn();

  // Four 32-bit words; all zero until set.
  static void setTextureArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
  static std::array<uint32_t, 4> getTextureArchiveKey();
  static bool hasTextureArchiveKey();

  // Seconds since 1970 (wall clock) and seconds of a monotonic clock.
  static double wallClockSeconds();
  static double monotonicSeconds();
  // The clock of work spread over frames ("a few milliseconds of loading a frame"): monotonic
  // seconds, unless a recorder or replayer installed its own (empty restores the real one).
  static double budgetSeconds();
  static void setBudgetClock(std::function<double()> clock);
};

}  // namespace engine
