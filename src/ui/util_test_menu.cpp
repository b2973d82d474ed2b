// The developer menu of test builds.
#include <algorithm>

#include "config/build_settings.h"
#include "config/globals.h"
#include "platform/label.h"
#include "platform/scroll_view.h"
#include "ui/util.h"

using namespace engine;

namespace {
// -1 means no override, which leaves the choice to the build setting.
int& testOverride() {
  static int value = -1;
  return value;
}
}  // namespace

// Any override from 0 up wins over the build: 1 turns test mode on, while 0 or 2 turns it off.
bool UtilUi::isTest() { return testOverride() >= 0 ? testOverride() == 1 : MZO_TEST_BUILD != 0; }

void UtilUi::setTestOverride(int value) { testOverride() = value; }

void UtilUi::test(Node* node, std::vector<TestEntry> entries) {
  if (!node) return;
  // Clearing the node first lets a second call replace the menu instead of stacking another on it.
  node->removeAllChildren();
  // The stable sort keeps entries with equal labels in the order they were passed.
  std::stable_sort(entries.begin(), entries.end(), [](const TestEntry& a, const TestEntry& b) { return a.first < b.first; });
  ListView* list = ListView::create({kFIXED_WIDTH, kFIXED_HEIGHT - 200});
  list->setDirection(ScrollView::Direction::Vertical);
  list->setAnchorPoint({0.5f, 0.5f});
  list->setPosition(kFIXED_WIDTH / 2, kFIXED_HEIGHT / 2);
  list->setBounceable(true);
  list->setGravity(ListView::Gravity::Center);
  list->setItemsMargin(10);
  list->setName("test_menu");
  for (auto& [label, action] : entries) {
    Node* item = Node::create();
    item->setContentSize({kFIXED_WIDTH, 150});
    Label* text = Label::createWithSystemFont(label, "Arial", 80);
    text->setName(label);
    text->setPosition(kFIXED_WIDTH / 2, 75);
    // The handler keeps its own copy, since entries is gone by the time an item is tapped.
    auto run = action;
    cretaeMenuCustom(text, [run](Node*) { if (run) run(); }, 1.0f, nullptr, true, true);
    item->addChild(text);
    list->pushBackCustomItem(item);
  }
  node->addChild(list);
}
