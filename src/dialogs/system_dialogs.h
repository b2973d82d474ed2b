/*
 * Declares dialogs that share one pattern: each derives from DialogInterface, is made by a static
 * create() and builds its contents in layout(). The pay table has its own create() because it
 * needs a machine number first. The callback members are read only when a button is tapped, so an
 * opener can set them after creation, and an empty one is skipped.
 */
#pragma once
// Options, quit, rating, pay table and network dialogs.
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/dialog_interface.h"
#include "ui/util.h"

namespace engine {
class MenuItemToggle;
class Sprite;
}  // namespace engine

class OptionDialog : public DialogInterface {
 public:
  static OptionDialog* create() { return createDialog<OptionDialog>(); }
  const char* getKind() const override { return "OptionDialog"; }
  void layout(engine::Layer* content) override;
  engine::MenuItemToggle* toggle(const std::string& option) const;
  // The developer entries of test builds (label → action).
  std::vector<Util::TestEntry> testEntries();

 private:
  engine::MenuItemToggle* addToggle(engine::Layer* content, const std::string& option, float y);
  // Filled by addToggle() and searched by toggle(); the pointers are plain, and the switches live
  // in the content's node tree.
  std::vector<std::pair<std::string, engine::MenuItemToggle*>> toggles_;
};

class QuitGameDialog : public DialogInterface {
 public:
  static constexpr int kTag = 1000;
  static QuitGameDialog* create() { return createDialog<QuitGameDialog>(); }
  const char* getKind() const override { return "QuitGameDialog"; }
  void layout(engine::Layer* content) override;
  std::function<void()> quitCallback;

 private:
  // Set by the first tap on quit, so that quitCallback runs once.
  bool quitting_ = false;
};

class RatingDialog : public DialogInterface {
 public:
  static RatingDialog* create() { return createDialog<RatingDialog>(); }
  const char* getKind() const override { return "RatingDialog"; }
  void layout(engine::Layer* content) override;
};

class PaytableDialog : public DialogInterface {
 public:
  static PaytableDialog* create(int machine);
  const char* getKind() const override { return "PaytableDialog"; }
  void layout(engine::Layer* content) override;
  void display(int index);
  void menuPrev(engine::Ref* sender = nullptr);
  void menuNext(engine::Ref* sender = nullptr);

  int machine = 1;
  // Runs parallel to pagePositions: the same index describes one page, so both must grow together.
  std::vector<std::string> pageNames;
  std::vector<engine::Vec2> pagePositions;
  int currentIndex = 0;
  // Null until display() first shows a page.
  engine::Sprite* currentPage = nullptr;
};

class NetworkDialog : public DialogInterface {
 public:
  static NetworkDialog* create() { return createDialog<NetworkDialog>(); }
  const char* getKind() const override { return "NetworkDialog"; }
  void layout(engine::Layer* content) override;
  std::function<void()> closeCallback;
  std::function<void()> okCallback;
};
