#pragma once
// The dialog that presents the mission large when a machine opens on it and then flies the
// panel into the play scene's own mission panel.
#include <functional>

#include "missions/task.h"
#include "platform/geometry.h"
#include "ui/dialog_interface.h"

namespace engine {
class Sprite;
}
class MissiongStatus;

class MissionDialog : public DialogInterface {
 public:
  static MissionDialog* create();
  const char* getKind() const override { return "MissionDialog"; }

  void layout(engine::Layer* content) override;
  void setTask(const Task& task);
  // The fly-in; target is the panel's destination in the dialog's content coordinates.
  void start(engine::Vec2 target);
  void _dimiss() override;

  // Runs once: when the panel has reached its target (or at a dismissal before that).
  void setCloseCallback(std::function<void()> callback) { closeCallback_ = std::move(callback); }

  engine::Sprite* getTitle() const { return title_; }
  MissiongStatus* getPanel() const { return panel_; }
  bool isStarted() const { return started_; }

 private:
  void runCloseCallback();

  engine::Sprite* title_ = nullptr;
  MissiongStatus* panel_ = nullptr;
  std::function<void()> closeCallback_;
  bool started_ = false;
  bool dismissed_ = false;
};
