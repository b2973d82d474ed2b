/*
 * Sends the scene's outside calls to the functions installed in one shared Seams record, or to a
 * fallback where an entry is empty. The title falls back to a bare node, while the store, pay
 * table and booster dialog fall back to null, so callers must cope with a missing dialog.
 */
#include "play/seams.h"

#include "platform/log.h"
#include "platform/node.h"

namespace play {

// Built on the first call, so start-up code can fill entries without depending on the order of
// static initialisation.
Seams& seams() {
  static Seams s;
  return s;
}

void resetSeams() { seams() = Seams{}; }

engine::Node* createTitle(int style, const TitleCallbacks& callbacks) {
  if (seams().createTitle) return seams().createTitle(style, callbacks);
  engine::log("play: no title bar in this build; a plain stand-in (style %d)", style);
  engine::Node* title = engine::Node::create();
  title->setName("title");
  engine::Node* boost = engine::Node::create();
  // The fallback in titleBoostButton() finds the child by this name, so the two strings must
  // change together.
  boost->setName("btn_boost");
  title->addChild(boost);
  return title;
}

void updateTitle(engine::Node* title, bool animate) {
  if (seams().updateTitle) seams().updateTitle(title, animate);
}

engine::Node* titleBoostButton(engine::Node* title) {
  if (seams().titleBoostButton) return seams().titleBoostButton(title);
  return title ? title->getChildByName("btn_boost") : nullptr;
}

engine::Node* createStore(int page, std::function<void()> onClose) {
  // Without a store, onClose is dropped uncalled, so a caller can't wait for it after a null
  // return.
  if (seams().createStore) return seams().createStore(page, std::move(onClose));
  engine::log("play: no store in this build (page %d)", page);
  return nullptr;
}

engine::Node* createPaytable(int gameId) {
  if (seams().createPaytable) return seams().createPaytable(gameId);
  engine::log("play: no pay table in this build (machine %d)", gameId);
  return nullptr;
}

engine::Node* createBoostDialog(int current, const BoostCallbacks& callbacks) {
  if (seams().createBoostDialog) return seams().createBoostDialog(current, callbacks);
  engine::log("play: no booster dialog in this build (booster %d)", current);
  return nullptr;
}

void showFullAd(const std::string& location) {
  if (seams().showFullAd) {
    seams().showFullAd(location);
    return;
  }
  engine::log("play: no full-screen ad in this build (%s)", location.c_str());
}

}  // namespace play
