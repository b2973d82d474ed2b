/*
 * Shows or hides the booster label at once, then changes its text at the end of a tagged pulse.
 */
#include "play/booster.h"

#include <string>

#include "platform/actions.h"
#include "platform/label.h"

namespace play {

void showBooster(engine::Label* label, int n) {
  if (!label) return;
  constexpr int kPulseTag = 0x4253;
  label->setVisible(n > 0);
  // Stops the previous pulse first, so its late CallFunc cannot write an older number over this
  // one.
  label->stopActionByTag(kPulseTag);
  engine::Action* pulse = engine::Sequence::create(
      {engine::ScaleTo::create(0.1f, 1.2f), engine::ScaleTo::create(0.1f, 1.1f), engine::ScaleTo::create(0.1f, 1.0f),
       engine::CallFunc::create([label, n] { std::string text("X");
         text.append(std::to_string(n));
         label->setString(text); })});
  pulse->setTag(kPulseTag);
  label->runAction(pulse);
}

}  // namespace play
