/*
 * Builds the pictures, buttons and menu items that dialogs are laid out from, and holds the
 * mission data used to lock machines. The builders name each node after its file and add it to the
 * parent. The mission data sits in one shared MachineLine, which setMachineLine replaces and
 * machineLine reads.
 */
#include "dialogs/dialog_parts.h"

#include "missions/machine_table.h"
#include "missions/task_manger.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "ui/dialog_interface.h"
#include "ui/util.h"

using namespace engine;

namespace dialogs {

Sprite* addPicture(Node* parent, const std::string& file, float x, float y) {
  Sprite* s = Util::create(file, false);
  if (!s) s = Sprite::create();
  s->setName(file);
  s->setPosition(x, y);
  parent->addChild(s);
  return s;
}

// The result can be used without a null check: a missing picture yields an empty sprite, which has
// no callback attached.
Sprite* addCustomButton(Node* parent, const std::string& file, float x, float y, float hitFactor,
                        std::function<void(Node*)> callback, DialogModal* modal) {
  Sprite* s = Util::cretaeMenuCustom(file, std::move(callback), hitFactor, modal, false);
  if (!s) {
    log("dialogs: button picture %s is missing; the button cannot be pressed", file.c_str());
    s = Sprite::create();
  }
  s->setName(file);
  s->setPosition(x, y);
  parent->addChild(s);
  return s;
}

// Unlike the other builders this returns null for a missing picture, so callers must check. The
// menu sits at (0, 0), which makes the item's coordinates those of the parent.
MenuItemSprite* addMenuItem(Node* parent, const std::string& file, float x, float y,
                            std::function<void(Ref*)> callback) {
  MenuItemSprite* item = Util::cretaeMenuItem(file, std::move(callback), false);
  if (!item) {
    log("dialogs: menu picture %s is missing; the item cannot be pressed", file.c_str());
    return nullptr;
  }
  item->setName(file);
  item->setPosition(x, y);
  Menu* menu = Menu::create({item});
  menu->setPosition(0, 0);
  menu->setName(file + ".menu");
  parent->addChild(menu);
  return item;
}

namespace {
// The line of missions' own table and the player's last mission.
MachineLine defaultLine() {
  MachineLine line;
  line.game2task = [](int machine) { return missions::game2task(machine); };
  line.game2gems = [](int machine) { return missions::game2gems(machine); };
  // Asked at each call, so progress made since the line was installed is seen.
  line.lastMission = [] { return TaskManger::getInstance()->getLastTask().taskId(); };
  return line;
}
MachineLine& currentLine() {
  static MachineLine line = defaultLine();
  return line;
}
}  // namespace

// Passing an empty MachineLine brings all the defaults back, since each empty member is filled
// from them.
void setMachineLine(MachineLine line) {
  MachineLine fallback = defaultLine();
  if (!line.game2task) line.game2task = fallback.game2task;
  if (!line.game2gems) line.game2gems = fallback.game2gems;
  if (!line.lastMission) line.lastMission = fallback.lastMission;
  currentLine() = std::move(line);
}

const MachineLine& machineLine() { return currentLine(); }

}  // namespace dialogs
