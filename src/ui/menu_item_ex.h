/*
 * Adds press and hold callbacks to a sprite menu item and leaves the click to the base class. The
 * other create overloads lead to the one taking three nodes, with bind turning a target and its
 * member functions into plain callbacks. The press callback is not a create argument, so it is set
 * afterwards.
 */
#pragma once
// A picture menu item that also reports a press and a one-second hold. The click still
// fires on release, as for any menu item, even after a hold.
#include <functional>
#include <string>

#include "platform/menu.h"

class CCMenuItemEx : public engine::MenuItemSprite {
 public:
  using Callback = engine::MenuItem::Callback;
  static constexpr float kHoldSeconds = 1.0f;

  static CCMenuItemEx* create(const std::string& name, Callback click, Callback hold, bool fromSheet = false);
  static CCMenuItemEx* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled, Callback click,
                              Callback hold);
  template <class T>
  static CCMenuItemEx* create(engine::Node* normal, engine::Node* selected, T* target, void (T::*click)(engine::Ref*),
                              void (T::*hold)(engine::Ref*)) {
    // This form has no disabled picture: null goes through to the base class init.
    return create(normal, selected, nullptr, bind(target, click), bind(target, hold));
  }
  template <class T>
  static CCMenuItemEx* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled, T* target,
                              void (T::*click)(engine::Ref*), void (T::*hold)(engine::Ref*)) {
    return create(normal, selected, disabled, bind(target, click), bind(target, hold));
  }

  bool init(engine::Node* normal, engine::Node* selected, engine::Node* disabled, Callback click, Callback hold);
  const char* getKind() const override { return "CCMenuItemEx"; }
  void selected() override;
  void _check(float dt);

  void setHoldCallback(Callback hold) { hold_ = std::move(hold); }
  void setPressCallback(Callback press) { press_ = std::move(press); }
  // Seconds counted so far in the current press; a new selection starts again from 0.
  float getHoldTime() const { return holdTime_; }

 private:
  template <class T>
  static Callback bind(T* target, void (T::*method)(engine::Ref*)) {
    // _check skips an empty hold callback, so a null method turns the hold report off. Otherwise
    // the target is kept as a raw pointer and must outlive the callback.
    if (!target || !method) return {};
    return [target, method](engine::Ref* sender) { (target->*method)(sender); };
  }
  Callback hold_;
  Callback press_;
  float holdTime_ = 0;
};
