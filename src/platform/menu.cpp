/*
 * Implements menu items and the menu that turns touches into activations. Menu owns a one-touch
 * listener whose handlers find the item under the finger, highlight it through selected() and
 * unselected(), and call activate() when the finger lifts on it. The item classes differ in what
 * they show: up to three pictures, a label, or one of several sub-items taken in turn. Menu keeps
 * the highlighted item as a plain pointer, so removal and exit clear it first. A callback may
 * destroy the item or the menu, and therefore runs as the last step of a touch.
 */
#include "platform/menu.h"

#include <json/value.h>

#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/sprite.h"

namespace engine {

// --- MenuItem ---

MenuItem* MenuItem::create(Callback callback) { return createAutoreleased<MenuItem>(std::move(callback)); }

bool MenuItem::init() { return init(nullptr); }

// The centred anchor matters to Menu: its align methods compute centres, not corners. init() can
// be called by subclasses before they add their own content.
bool MenuItem::init(Callback callback) {
  setAnchorPoint({0.5f, 0.5f});
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  callback_ = std::move(callback);
  return true;
}

// "selected" is written only when true, whereas "enabled" is present either way.
void MenuItem::describe(Json::Value& out) const {
  out["enabled"] = enabled_;
  if (selected_) out["selected"] = true;
}

void MenuItem::activate() {
  if (!enabled_ || !callback_) return;
  // The callback may remove the item (or the whole menu); keep it alive for the call.
  retain();
  // The callback runs from a copy, so replacing callback_ during the call does not destroy the
  // function being executed.
  Callback callback = callback_;
  callback(this);
  // This may free the item, so nothing may touch its members afterwards. Overrides should call
  // this method last for the same reason.
  release();
}

void MenuItem::selected() { selected_ = true; }
void MenuItem::unselected() { selected_ = false; }
void MenuItem::setEnabled(bool on) { enabled_ = on; }

// --- MenuItemSprite ---

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
  return createAutoreleased<MenuItemSprite>(normal, selected, disabled, std::move(callback));
}

bool MenuItemSprite::init(Node* normal, Node* selected, Node* disabled, Callback callback) {
  if (!normal) {
    log("MenuItemSprite: a normal picture is needed");
    return false;
  }
  MenuItem::init(std::move(callback));
  // The normal picture sets the item's size; the other two may be null and are then simply not
  // shown.
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  return true;
}

void MenuItemSprite::describe(Json::Value& out) const {
  MenuItem::describe(out);
  // The cast yields null for an empty slot as well as for a node that is no Sprite. The normal
  // picture is named whatever the current state.
  auto* s = dynamic_cast<Sprite*>(normal_);
  if (s && !s->getPictureName().empty()) out["picture"] = s->getPictureName();
}

// slot refers to one of the three picture fields, so the same steps serve each of them. Visibility
// is worked out last, when the new picture is in place.
void MenuItemSprite::replace(Node*& slot, Node* image, int z) {
  if (slot == image) return;
  if (slot) removeChild(slot, true);  // clears the slot
  slot = image;
  if (image) {
    if (image->getParent()) image->removeFromParentAndCleanup(false);
    image->setAnchorPoint({0, 0});
    image->setPosition(0, 0);
    addChild(image, z);
  }
  updateImages();
}

// Pictures taken out by hand are forgotten, so state changes never reach a freed one.
void MenuItemSprite::removeChild(Node* child, bool cleanup) {
  // The fields are cleared before the base call, which may free the child.
  if (child) {
    if (child == normal_) normal_ = nullptr;
    if (child == selectedImage_) selectedImage_ = nullptr;
    if (child == disabled_) disabled_ = nullptr;
  }
  MenuItem::removeChild(child, cleanup);
}

void MenuItemSprite::removeAllChildrenWithCleanup(bool cleanup) {
  normal_ = selectedImage_ = disabled_ = nullptr;
  MenuItem::removeAllChildrenWithCleanup(cleanup);
}

// This picture alone decides the content size, and with it the area Menu tests for touches.
// Passing null leaves the previous size.
void MenuItemSprite::setNormalImage(Node* image) {
  replace(normal_, image, 0);
  if (normal_) setContentSize(normal_->getContentSize());
}
void MenuItemSprite::setSelectedImage(Node* image) { replace(selectedImage_, image, 0); }
void MenuItemSprite::setDisabledImage(Node* image) { replace(disabled_, image, 0); }

// The normal picture fills in for a missing one: a disabled item without a disabled picture still
// shows it. Disabling does not reset selected_, so an item disabled while highlighted shows its
// selected picture again once enabled.
void MenuItemSprite::updateImages() {
  bool showDisabled = !enabled_ && disabled_;
  bool showSelected = enabled_ && selected_ && selectedImage_;
  if (normal_) normal_->setVisible(!showDisabled && !showSelected);
  if (selectedImage_) selectedImage_->setVisible(showSelected);
  if (disabled_) disabled_->setVisible(showDisabled);
}

// The base call comes first because updateImages() reads the flag it sets. The next two methods
// follow the same order.
void MenuItemSprite::selected() {
  MenuItem::selected();
  updateImages();
}
void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImages();
}
void MenuItemSprite::setEnabled(bool on) {
  MenuItem::setEnabled(on);
  updateImages();
}

// The normal picture is required. A selected or disabled file that cannot be loaded gives a null
// slot, and the item is still made.
MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, Callback callback) {
  Sprite* normal = Sprite::create(normalFile);
  if (!normal) return nullptr;
  Sprite* selected = selectedFile.empty() ? nullptr : Sprite::create(selectedFile);
  Sprite* disabled = disabledFile.empty() ? nullptr : Sprite::create(disabledFile);
  auto* item = new (std::nothrow) MenuItemImage();
  if (item && item->init(normal, selected, disabled, std::move(callback))) {
    item->autorelease();
    return item;
  }
  delete item;
  return nullptr;
}

// --- MenuItemLabel ---

MenuItemLabel* MenuItemLabel::create(Node* label, Callback callback) {
  return createAutoreleased<MenuItemLabel>(label, std::move(callback));
}

bool MenuItemLabel::init(Node* label, Callback callback) {
  if (!label) return false;
  MenuItem::init(std::move(callback));
  label_ = label;
  label->setAnchorPoint({0, 0});
  label->setPosition(0, 0);
  addChild(label);
  // The label is measured here, once, to give the item its touch area.
  setContentSize(label->getContentSize());
  return true;
}

// --- MenuItemToggle ---

MenuItemToggle* MenuItemToggle::createWithCallback(Callback callback, std::initializer_list<MenuItem*> items) {
  return createWithCallback(std::move(callback), std::vector<MenuItem*>(items));
}

MenuItemToggle* MenuItemToggle::createWithCallback(Callback callback, const std::vector<MenuItem*>& items) {
  return createAutoreleased<MenuItemToggle>(std::move(callback), items);
}

// Null entries are dropped; a list with nothing else fails, which lets activate() divide by the
// item count.
bool MenuItemToggle::init(Callback callback, const std::vector<MenuItem*>& items) {
  MenuItem::init(std::move(callback));
  for (MenuItem* item : items)
    if (item) addSubItem(item);
  if (items_.empty()) {
    log("MenuItemToggle: needs at least one item");
    return false;
  }
  // setSelectedIndex() returns early for the current index, so index_ must start at something
  // other than 0 for the first item to be added.
  setSelectedIndex(0);
  return true;
}

MenuItemToggle::~MenuItemToggle() {
  for (MenuItem* item : items_) item->release();
}

void MenuItemToggle::describe(Json::Value& out) const {
  MenuItem::describe(out);
  out["selectedIndex"] = static_cast<Json::UInt>(index_);
  // Only the picture of the current sub-item is passed up; the rest of its description is
  // discarded.
  if (MenuItem* item = getSelectedItem()) {
    Json::Value inner;
    item->describe(inner);
    if (inner.isMember("picture")) out["picture"] = inner["picture"];
  }
}

// Only the current sub-item is a child node, so this reference keeps the others alive until the
// destructor releases them. The item must not be null; init() filters its list.
void MenuItemToggle::addSubItem(MenuItem* item) {
  item->retain();
  items_.push_back(item);
}

void MenuItemToggle::setSelectedIndex(size_t index) {
  if (index >= items_.size() || index == index_) return;
  // The old item is taken out without cleanup because it may be shown again; the reference in
  // items_ keeps it alive.
  if (MenuItem* old = getSelectedItem()) removeChild(old, false);
  index_ = index;
  MenuItem* item = items_[index];
  addChild(item);
  item->setAnchorPoint({0, 0});
  item->setPosition(0, 0);
  setContentSize(item->getContentSize());
}

// The index advances before the callback, which thus sees the new choice: with three items, index
// 2 goes to (2 + 1) % 3 = 0. The sub-items' own callbacks are not run. A single item stays in
// place, but the toggle's callback still fires.
void MenuItemToggle::activate() {
  if (!enabled_) return;
  setSelectedIndex((index_ + 1) % items_.size());
  MenuItem::activate();
}

// The highlight is passed on to the sub-item on show. Menu calls unselected() before activate(),
// so the outgoing sub-item loses its highlight before it is swapped out.
void MenuItemToggle::selected() {
  MenuItem::selected();
  if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
  MenuItem::unselected();
  if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool on) {
  MenuItem::setEnabled(on);
  // Hidden sub-items are told too, so one shown later has the same state.
  for (MenuItem* item : items_) item->setEnabled(on);
}

// --- Menu ---

Menu* Menu::create() { return createAutoreleased<Menu>(); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
  auto* menu = new (std::nothrow) Menu();
  if (menu && menu->initWithArray(items)) {
    menu->autorelease();
    return menu;
  }
  delete menu;
  return nullptr;
}

bool Menu::init() { return initWithArray({}); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
  Layer::init();
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  // Rising z puts later items on top, in line with itemForTouch(), which tries the last child
  // first. Null entries use up no z.
  int z = 0;
  for (MenuItem* item : items)
    if (item) addChild(item, z++);
  listener_ = EventListenerTouchOneByOne::create();
  listener_->retain();
  listener_->setSwallowTouches(true);
  // Returning false leaves the touch to other listeners; returning true claims and swallows it.
  // tracking_ keeps a second finger out, even while the first is off all items and selected_ is
  // null.
  listener_->onTouchBegan = [this](Touch* touch, Event*) {
    if (tracking_ || !enabled_ || !isVisibleInTree()) return false;
    MenuItem* item = itemForTouch(touch->getLocation());
    if (!item) return false;
    tracking_ = true;
    selected_ = item;
    item->selected();
    return true;
  };
  // The highlight follows the finger, so a touch begun on one item and lifted on another activates
  // the second.
  listener_->onTouchMoved = [this](Touch* touch, Event*) {
    MenuItem* item = itemForTouch(touch->getLocation());
    if (item == selected_) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (selected_) selected_->selected();
  };
  listener_->onTouchEnded = [this](Touch* touch, Event*) {
    tracking_ = false;
    MenuItem* item = selected_;
    // The state is reset before activate(), whose callback may destroy the menu; the handler uses
    // no member after that call.
    selected_ = nullptr;
    if (!item) return;
    item->unselected();
    // The lift position is tested anew, as it may differ from that of the last move.
    if (itemForTouch(touch->getLocation()) == item) item->activate();
  };
  listener_->onTouchCancelled = [this](Touch*, Event*) {
    tracking_ = false;
    if (selected_) selected_->unselected();
    selected_ = nullptr;
  };
  return true;
}

// The listener's handlers capture this menu's address, so it must leave the dispatcher before the
// menu is gone.
Menu::~Menu() {
  if (listener_) {
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
    listener_->release();
  }
}

void Menu::onEnter() {
  Layer::onEnter();
  // onExit() leaves the listener registered, so a menu entering again must not add it twice.
  if (!listener_->isRegistered())
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void Menu::forgetSelection() {
  if (selected_) selected_->unselected();
  selected_ = nullptr;
}

void Menu::onExit() {
  forgetSelection();
  // Without this reset, a touch whose end is not delivered after the exit would leave the menu
  // refusing every later one.
  tracking_ = false;
  Layer::onExit();
}

// An item removed under the finger must not be touched again when the finger moves or lifts;
// the touch itself stays the menu's until it ends.
void Menu::removeChild(Node* child, bool cleanup) {
  if (child && child == selected_) forgetSelection();
  Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
  forgetSelection();
  Layer::removeAllChildrenWithCleanup(cleanup);
}

// Hidden and disabled items are skipped rather than blocking, so an item beneath them can take the
// touch. Testing in the item's own space accounts for its scale and rotation.
MenuItem* Menu::itemForTouch(Vec2 worldPoint) const {
  const auto& children = getChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (!item || !item->isVisible() || !item->isEnabled()) continue;
    Vec2 local = item->convertToNodeSpace(worldPoint);
    const Size& s = item->getContentSize();
    if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
  }
  return nullptr;
}

// Starting at minus one padding cancels the gap counted after the last child. Two items 40 high
// with padding 10 give 90, so y starts at 45 and the centres fall at 25 and -25. Hidden children
// take up room as well.
void Menu::alignItemsVertically(float padding) {
  float height = -padding;
  for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
  float y = height / 2;
  for (Node* child : getChildren()) {
    float h = child->getContentSize().height * child->getScaleY();
    child->setPosition(0, y - h / 2);
    y -= h + padding;
  }
}

// Works from left to right: widths 60 and 100 with padding 20 give 180, so x starts at -90 and the
// centres fall at -60 and 40.
void Menu::alignItemsHorizontally(float padding) {
  float width = -padding;
  for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
  float x = -width / 2;
  for (Node* child : getChildren()) {
    float w = child->getContentSize().width * child->getScaleX();
    child->setPosition(x + w / 2, 0);
    x += w + padding;
  }
}

}  // namespace engine
