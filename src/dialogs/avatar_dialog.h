#pragma once
// The strip of the twenty avatar pictures that drops from under the title bar.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene.h"

class DialogModal;
namespace engine {
class ListView;
}

class AvatarDialog : public engine::Layer {
 public:
  static AvatarDialog* create() { return engine::createAutoreleased<AvatarDialog>(); }
  bool init() override;
  const char* getKind() const override { return "AvatarDialog"; }

  std::function<void(engine::Node* picture)> selectionCallback;
  std::function<void()> closeCallback;

  // The modal's touch hook: the close callback, then the strip folds and fades in 0.3 s.
  void close();
  bool isClosing() const { return closing_; }
  engine::Node* panel() const { return panel_; }
  engine::LayerColor* dimmer() const { return dimmer_; }
  engine::ListView* list() const { return list_; }
  DialogModal* modal() const { return modal_; }
  // The picture of avatar i (0 … 19), null outside.
  engine::Node* avatar(int i) const;

  // The lobby's callbacks: the title bar's avatar hook gets the new picture's file name.
  static std::function<void(engine::Node*)> lobbySelect(std::function<void(const std::string&)> updateAvatar);
  static std::function<void()> lobbyClose();

 private:
  engine::LayerColor* dimmer_ = nullptr;
  engine::Node* panel_ = nullptr;
  engine::ListView* list_ = nullptr;
  DialogModal* modal_ = nullptr;
  std::vector<engine::Node*> avatars_;
  bool closing_ = false;
};
