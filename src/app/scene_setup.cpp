// The scene table's entries and the stand-ins for parts other folders build.
#include "app/app_delegate.h"
#include "app/loading.h"
#include "config/globals.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "ui/dialog_interface.h"
#include "ui/scene_table.h"
#include "ui/util.h"

#if MZO_HAS_DIALOGS
#include "app/lobby_wiring.h"
#include "app/play_wiring.h"
#include "dialogs/system_dialogs.h"
#endif

namespace {

// A plain scene with a caption, where a scene of a folder not in this build would be.
engine::Scene* standIn(const std::string& name, const std::string& caption) {
  // The canvas is a fully transparent layer of the design size, shifted by the Util offsets, so
  // children are placed in 1920 x 1080 coordinates and the caption lands at 960, 540. If the label
  // can't be created, the scene is still returned, without a caption.
  engine::Scene* scene = engine::Scene::create();
  scene->setName(name);
  auto* canvas = engine::LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  scene->addChild(canvas);
  if (auto* label = engine::Label::createWithSystemFont(caption, "Arial", 64)) {
    label->setPosition(kFIXED_WIDTH / 2, kFIXED_HEIGHT / 2);
    canvas->addChild(label);
  }
  return scene;
}

}  // namespace

namespace app {

// An installed factory takes precedence over both built-in variants. quit is moved only on that
// returning branch, so the code below still holds a usable callback.
engine::Node* createNetworkDialog(std::function<void()> quit) {
  if (networkDialogFactory()) return networkDialogFactory()(std::move(quit));
#if MZO_HAS_DIALOGS
  NetworkDialog* dialog = NetworkDialog::create();
  if (dialog) {
    // Confirming and closing both run quit, so neither way out of the dialog leaves the player in
    // the game.
    dialog->okCallback = quit;
    dialog->closeCallback = quit;
  }
  return dialog;
#else
  // Until the dialogs are part of the build: the same pictures and one button that quits.
  return DialogInterface::create([quit](engine::Layer* content) {
    // Each picture is added only if it could be created; a missing image leaves its place empty
    // and the rest of the dialog still appears.
    if (auto* title = engine::Sprite::create("img_network_title.png")) {
      title->setPosition(960, 760);
      content->addChild(title);
    }
    if (auto* text = engine::Sprite::create("img_network_content.png")) {
      text->setPosition(960, 540);
      content->addChild(text);
    }
    if (auto* ok = Util::cretaeMenuCustom("btn_ok.png", [quit](engine::Node*) {
          Util::playEffect("button");
          quit();
        })) {
      ok->setName("btn_ok.png");
      ok->setPosition(960, 320);
      content->addChild(ok);
    }
  });
#endif
}

void fillSceneTable() {
  wirePlayScene();
  wireLobby();
  scenes::set(scenes::Opener::LoadingLobby, [](int) { return LoadingLobby::scene(); });
  scenes::set(scenes::Opener::LoadingGame, [](int) { return LoadingGame::scene(); });
  if (!scenes::has(scenes::Opener::Lobby)) {
    engine::log("app: the lobby is not part of this build; a stand-in scene named \"lobby\" takes its place");
    scenes::set(scenes::Opener::Lobby, [](int) { return standIn("lobby", "Lobby"); });
  }
  if (!scenes::has(scenes::Opener::Game)) {
    scenes::set(scenes::Opener::Game, [](int id) {
      // Machine 3 gives a scene named "game3" captioned "Machine 3". An id outside 1 to 10 gives
      // nullptr, which the opener's caller has to expect.
      return id >= 1 && id <= 10 ? standIn("game" + std::to_string(id), "Machine " + std::to_string(id)) : nullptr;
    });
  }
}

}  // namespace app
