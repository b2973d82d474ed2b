#pragma once
// The pop-up framework: DialogModal claims every touch that reaches it; DialogInterface dims
// what lies below, slides its content in from the top and out again before removing itself.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ref.h"
#include "platform/scene.h"

namespace engine {
class EventListenerTouchOneByOne;
class Menu;
}  // namespace engine

class DialogModal : public engine::Layer {
 public:
  static DialogModal* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;
  const char* getKind() const override { return "DialogModal"; }

  // Kept for callers that list their buttons; the touch handling does not consult them.
  void addAllow(engine::EventListenerTouchOneByOne* listener);
  void addAllow(engine::Menu* menu);
  void clearAllows();
  const std::vector<engine::RefPtr<engine::EventListenerTouchOneByOne>>& getAllows() const { return allows_; }

  // Runs when the modal claims a touch (a tap outside the panel's buttons).
  void setTouchHook(std::function<void()> hook) { touchHook_ = std::move(hook); }
  engine::EventListenerTouchOneByOne* getTouchListener() const { return listener_.get(); }

 private:
  std::vector<engine::RefPtr<engine::EventListenerTouchOneByOne>> allows_;
  std::vector<engine::RefPtr<engine::Menu>> allowMenus_;
  engine::RefPtr<engine::EventListenerTouchOneByOne> listener_;
  std::function<void()> touchHook_;
};

class DialogInterface : public engine::Layer {
 public:
  static constexpr int kZOrder = 11;

  // A dialog whose content is built by layoutHook (subclasses override layout instead).
  static DialogInterface* create(std::function<void(engine::Layer*)> layoutHook = {});
  // Two-phase creation for subclasses: null when init() fails.
  template <class T>
  static T* createDialog() {
    return engine::createAutoreleased<T>();
  }

  bool init() override;
  const char* getKind() const override { return "DialogInterface"; }

  virtual void layout(engine::Layer* content);
  // The one way a dialog closes (spelled so).
  virtual void _dimiss();
  virtual void _show();
  void _callShowCallback(float dt);

  engine::Layer* getContent() const { return content_; }
  DialogModal* getModal() const { return modal_; }
  engine::LayerColor* getDimmer() const { return dimmer_; }
  void setDismissHook(std::function<void()> hook) { dismissHook_ = std::move(hook); }
  void setShowHook(std::function<void()> hook) { showHook_ = std::move(hook); }
  void setLayoutHook(std::function<void(engine::Layer*)> hook) { layoutHook_ = std::move(hook); }
  float getRestX() const { return restX_; }
  float getRestY() const { return restY_; }
  uint8_t getDimOpacity() const { return dimOpacity_; }
  bool isDismissing() const { return dismissing_; }

 protected:
  engine::Layer* content_ = nullptr;
  DialogModal* modal_ = nullptr;
  engine::LayerColor* dimmer_ = nullptr;
  std::function<void()> dismissHook_;
  std::function<void()> showHook_;
  std::function<void(engine::Layer*)> layoutHook_;
  float restX_ = 0;
  float restY_ = 0;
  uint8_t dimOpacity_ = 160;

 private:
  bool dismissing_ = false;
};
