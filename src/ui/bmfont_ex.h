#pragma once
// A bitmap-font number label that counts up to a new value, one step per frame.
#include <cstdint>
#include <string>

#include "platform/label.h"

class CCBMFontEx : public engine::Label {
 public:
  struct CountPlan {
    int64_t step;
    float seconds;
  };
  // The step and the length of a count over diff (> 0).
  static CountPlan planFor(int64_t diff);

  static CCBMFontEx* create(int64_t value, const std::string& fontFile, bool dollar = false);
  bool init(int64_t value, const std::string& fontFile, bool dollar);
  ~CCBMFontEx() override;
  const char* getKind() const override { return "CCBMFontEx"; }

  void update2Value(int64_t value, bool animate);
  void setFntFile(const std::string& name);
  void _updateVar(float dt);
  void _stopVar(float dt);

  int64_t getCurrentValue() const { return current_; }
  int64_t getTargetValue() const { return target_; }
  int64_t getStep() const { return step_; }
  bool isCounting() const;

 private:
  void showCurrent();
  int64_t current_ = 0;
  int64_t target_ = 0;
  int64_t step_ = 0;
  bool dollar_ = false;
};
