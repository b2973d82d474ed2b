/*
 * Shows a text over a white box; both nodes rise, wait, sink and then remove themselves. show
 * passes the work to the game thread and does nothing when no scene is running there, while _show
 * builds the nodes directly and so belongs on that thread.
 */
#include "ui/toast.h"

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/game_thread.h"
#include "platform/label.h"
#include "platform/scene.h"

using namespace engine;

void CCToast::show(const std::string& text, float duration) {
  // The text is copied because the task may run after show has returned.
  runOnGameThread([text, duration] {
    if (Scene* scene = Director::getInstance()->getRunningScene()) _show(scene, text, duration);
  });
}

void CCToast::_show(Node* parent, const std::string& text, float duration) {
  if (!parent) return;
  const float d = duration;
  Label* label = Label::createWithSystemFont(text, "Arial", 40);
  label->setColor(Color3B::black());
  label->setAnchorPoint({0.5f, 0.5f});
  label->setGlobalZOrder(7789);
  label->setName("toast_label");
  Size size = label->getContentSize();

  LayerColor* background = LayerColor::create({255, 255, 255, 255}, size.width + 60, size.height + 30);
  background->setAnchorPoint({0.5f, 0.5f});
  background->setGlobalZOrder(7788);
  background->setName("toast");

  parent->addChild(background);
  parent->addChild(label);
  // The centre starts one text height below the bottom edge: a text 46 high starts at -46 and
  // rises to 154.
  Vec2 at(Director::getInstance()->getVisibleSize().width / 2, -size.height);
  background->setPosition(at);
  label->setPosition(at);
  background->setOpacity(0);
  label->setOpacity(0);

  // Both sequences last d / 5 + 3d / 5 + d / 5 = d. With d = 2 that is 0.4 s up, 1.2 s still and
  // 0.4 s down, and RemoveSelf comes when the fade ends.
  auto* timeline = Spawn::create({
      Sequence::create({FadeIn::create(d / 5), DelayTime::create(3 * d / 5), FadeOut::create(d / 5), RemoveSelf::create()}),
      Sequence::create({EaseSineIn::create(MoveBy::create(d / 5, {0, 200})), DelayTime::create(3 * d / 5),
                        EaseSineOut::create(MoveBy::create(d / 5, {0, -200}))}),
  });
  // An action keeps its own target and progress, so each node needs its own copy.
  label->runAction(timeline->clone());
  background->runAction(timeline);
}
