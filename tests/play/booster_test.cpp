// The booster label: visible only above 0, pulses, then reads "X" + n.
#include <gtest/gtest.h>

#include "play/booster.h"
#include "platform/label.h"
#include "support/engine_fixture.h"

namespace {

// Steps a label through showBooster on the manual clock and checks it during the pulse, after it
// and at multiplier 0.
class BoosterLabelTest : public mzo::testing::EngineTest {};

TEST_F(BoosterLabelTest, PulsesThenShowsTheMultiplier) {
  engine::Scene* scene = runScene();
  engine::Label* label = engine::Label::createWithSystemFont("", "Arial", 30);
  scene->addChild(label);
  play::showBooster(label, 5);
  EXPECT_TRUE(label->isVisible());
  advance(0.1);
  EXPECT_NEAR(label->getScale(), 1.2f, 0.01f);
  // Already visible, but the old text stays until the pulse ends.
  EXPECT_EQ(label->getString(), "");
  advance(0.2);
  EXPECT_EQ(label->getString(), "X5");
  EXPECT_FLOAT_EQ(label->getScale(), 1.0f);
  play::showBooster(label, 0);
  EXPECT_FALSE(label->isVisible());
  // Hiding is immediate, yet the pulse still runs and rewrites the text.
  advance(0.4);
  EXPECT_EQ(label->getString(), "X0");
  // No booster means a factor of 1, not 0.
  EXPECT_EQ(play::boosterMultiplier(0), 1);
  EXPECT_EQ(play::boosterMultiplier(10), 10);
}

}  // namespace
