#include "platform/device.h"

#include <chrono>
#include <mutex>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/renderer.h"

namespace engine {

namespace {
struct DeviceState {
  std::mutex mutex;
  std::vector<Device::MessageBox> boxes;
  Device::MessageBoxHandler handler;
  bool keepScreenOn = false;
  std::string archiveKey;
};

DeviceState& state() {
  static auto* s = new DeviceState();
  return *s;
}

// Keeps the record bounded when a script opens boxes in a loop.
constexpr size_t kMaxRecordedBoxes = 256;
}  // namespace

void Device::showMessageBox(const std::string& message, const std::string& title) {
  log("message box [%s]: %s", title.c_str(), message.c_str());
  MessageBoxHandler handler;
  {
    std::lock_guard lock(state().mutex);
    auto& boxes = state().boxes;
    if (boxes.size() >= kMaxRecordedBoxes) boxes.erase(boxes.begin());
    boxes.push_back({title, message});
    handler = state().handler;
  }
  if (handler) handler(message, title);
}

void Device::setMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(state().mutex);
  state().handler = std::move(handler);
}

std::vector<Device::MessageBox> Device::recordedMessageBoxes() {
  std::lock_guard lock(state().mutex);
  return state().boxes;
}

void Device::clearRecordedMessageBoxes() {
  std::lock_guard lock(state().mutex);
  state().boxes.clear();
}

void Device::setKeepScreenOn(bool on) {
  std::lock_guard lock(state().mutex);
  state().keepScreenOn = on;
}

bool Device::isKeepScreenOn() {
  std::lock_guard lock(state().mutex);
  return state().keepScreenOn;
}

int64_t Device::wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Device::wallClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Device::monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Device::captureScreen(const std::string& path) {
  Renderer* renderer = Director::getInstance()->getRenderer();
  if (!renderer) {
    log("Device: no renderer to capture %s from", path.c_str());
    return false;
  }
  return renderer->capture(path);
}

void Device::setTextureArchiveKey(const std::string& key) {
  std::lock_guard lock(state().mutex);
  state().archiveKey = key;
}

std::string Device::getTextureArchiveKey() {
  std::lock_guard lock(state().mutex);
  return state().archiveKey;
}

}  // namespace engine
