#pragma once
// Menus of items. A menu claims a touch that begins on one of its enabled, visible items
// (top-most first) and swallows it; the item shows its selected state while the finger is
// on it and activates when the finger is lifted on it. A release elsewhere activates nothing.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace engine {

class EventListenerTouchOneByOne;

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Ref* sender)>;
  static MenuItem* create(Callback callback);
  bool init() override;
  bool init(Callback callback);
  const char* getKind() const override { return "MenuItem"; }
  void describe(Json::Value& out) const override;

  virtual void activate();
  virtual void selected();
  virtual void unselected();
  virtual void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  bool isSelected() const { return selected_; }
  void setCallback(Callback callback) { callback_ = std::move(callback); }
  // The touchable area in the parent's (menu's) space.
  virtual Rect rect() const { return getBoundingBox(); }

 protected:
  Callback callback_;
  bool enabled_ = true;
  bool selected_ = false;
};

// Pictures (any nodes) for the normal, selected and disabled states; the item takes the
// normal picture's size.
class MenuItemSprite : public MenuItem {
 public:
  static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback);
  static MenuItemSprite* create(Node* normal, Node* selected, Callback callback) {
    return create(normal, selected, nullptr, std::move(callback));
  }
  bool init(Node* normal, Node* selected, Node* disabled, Callback callback);
  const char* getKind() const override { return "MenuItemSprite"; }
  void describe(Json::Value& out) const override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool on) override;
  void setNormalImage(Node* image);
  void setSelectedImage(Node* image);
  void setDisabledImage(Node* image);
  Node* getNormalImage() const { return normal_; }
  Node* getSelectedImage() const { return selectedImage_; }
  Node* getDisabledImage() const { return disabled_; }
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

 private:
  void replace(Node*& slot, Node* image, int z);
  void updateImages();
  Node* normal_ = nullptr;
  Node* selectedImage_ = nullptr;
  Node* disabled_ = nullptr;
};

class MenuItemImage : public MenuItemSprite {
 public:
  // Null when the normal picture is unknown; missing selected/disabled pictures are skipped.
  static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                               const std::string& disabledFile, Callback callback);
  static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile, Callback callback) {
    return create(normalFile, selectedFile, "", std::move(callback));
  }
  const char* getKind() const override { return "MenuItemImage"; }
};

class MenuItemLabel : public MenuItem {
 public:
  static MenuItemLabel* create(Node* label, Callback callback);
  bool init(Node* label, Callback callback);
  const char* getKind() const override { return "MenuItemLabel"; }
  Node* getLabel() const { return label_; }

 private:
  Node* label_ = nullptr;
};

// Cycles through its items on each activation, then calls back; index 0 first.
class MenuItemToggle : public MenuItem {
 public:
  static MenuItemToggle* createWithCallback(Callback callback, std::initializer_list<MenuItem*> items);
  static MenuItemToggle* createWithCallback(Callback callback, const std::vector<MenuItem*>& items);
  bool init(Callback callback, const std::vector<MenuItem*>& items);
  ~MenuItemToggle() override;
  const char* getKind() const override { return "MenuItemToggle"; }
  void describe(Json::Value& out) const override;
  void activate() override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool on) override;
  void setSelectedIndex(size_t index);
  size_t getSelectedIndex() const { return index_; }
  MenuItem* getSelectedItem() const { return index_ < items_.size() ? items_[index_] : nullptr; }
  const std::vector<MenuItem*>& getSubItems() const { return items_; }
  void addSubItem(MenuItem* item);

 private:
  std::vector<MenuItem*> items_;  // retained; the selected one is also the child
  size_t index_ = SIZE_MAX;
};

class Menu : public Layer {
 public:
  static Menu* create();
  static Menu* createWithArray(const std::vector<MenuItem*>& items);
  static Menu* create(std::initializer_list<MenuItem*> items) { return createWithArray(items); }
  bool init() override;
  bool initWithArray(const std::vector<MenuItem*>& items);
  ~Menu() override;
  const char* getKind() const override { return "Menu"; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  void alignItemsVertically(float padding = 5);
  void alignItemsHorizontally(float padding = 5);
  EventListenerTouchOneByOne* getTouchListener() const { return listener_; }
  void onEnter() override;
  void onExit() override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

 private:
  MenuItem* itemForTouch(Vec2 worldPoint) const;
  void forgetSelection();
  EventListenerTouchOneByOne* listener_ = nullptr;  // retained
  MenuItem* selected_ = nullptr;
  bool enabled_ = true;
  bool tracking_ = false;
};

}  // namespace engine
