#pragma once
// The mission panel shown while a machine is played: icon, the mission's line, progress bar.
#include <cstdint>

#include "missions/task.h"
#include "platform/geometry.h"
#include "platform/node.h"

namespace engine {
class Label;
class ProgressTimer;
}  // namespace engine

class MissiongStatus : public engine::Node {
 public:
  static constexpr float kWidth = 549, kHeight = 177;
  static constexpr int kBarActionTag = 0x6d01, kTextActionTag = 0x6d02, kBlinkActionTag = 0x6d03;

  static MissiongStatus* create();
  bool init() override;
  const char* getKind() const override { return "MissiongStatus"; }

  void fill(const Task& task, bool animate);
  void runKillAction();
  void setOpacity(uint8_t opacity) override;

  // The percentage fill shows for a remaining count against the definition's full count.
  static float percentOf(int64_t full, int64_t remaining);
  // The sheet frame a type-4 icon shows: "s" + machine + "-" + code (10: "wild") + ".png".
  static std::string collectFrameName(int machine, const std::string& extra);
  // Where a picture icon's centre goes, from (88, 88) by type and picture.
  static engine::Vec2 iconOffset(int type, const std::string& picture);

  engine::ProgressTimer* getBar() const { return bar_; }
  engine::Label* getText() const { return text_; }
  engine::Node* getIcon() const { return icon_; }
  // The icon's centre in the panel's space.
  engine::Vec2 getIconCenter() const { return iconCenter_; }

 private:
  void rebuildIcon(const Task& task);

  engine::ProgressTimer* bar_ = nullptr;
  engine::Label* text_ = nullptr;
  engine::Node* icon_ = nullptr;
  engine::Vec2 iconCenter_{88, 88};
};
