#pragma once
// Device services: the modal message box (recorded, and shown by the backend's handler when
// there is one), keep-screen-on, clocks, screen capture and the texture-archive key.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Device {
 public:
  struct MessageBox {
    std::string title;
    std::string message;
  };
  using MessageBoxHandler = std::function<void(const std::string& message, const std::string& title)>;

  // Logged and recorded always; the handler (the SDL backend's dialog) shows it when set.
  static void showMessageBox(const std::string& message, const std::string& title);
  static void setMessageBoxHandler(MessageBoxHandler handler);
  static std::vector<MessageBox> recordedMessageBoxes();
  static void clearRecordedMessageBoxes();

  static void setKeepScreenOn(bool on);
  static bool isKeepScreenOn();

  // Seconds since the Unix epoch (the wall clock) and a monotonic clock for intervals.
  static int64_t wallClockSeconds();
  static double wallClock();
  static double monotonicSeconds();

  // The last finished frame through the renderer; false headless or on failure.
  static bool captureScreen(const std::string& path);

  // The key of the encrypted texture archives, set once at start and read by the loader.
  static void setTextureArchiveKey(const std::string& key);
  static std::string getTextureArchiveKey();
};

}  // namespace engine
