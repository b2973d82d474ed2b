/*
 * Gives the play scene its title bar, store, paytable, boost dialog and adverts through function
 * seams, so that it handles them as plain nodes. wirePlayScene installs the functions; the scene
 * later calls them and gets null when a title or store cannot be created.
 */
#include "app/play_wiring.h"

#include <utility>

#include "ads/ad_players.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "lobby/title.h"
#include "platform/node.h"
#include "play/seams.h"

namespace app {

void wirePlayScene() {
  play::Seams& s = play::seams();
  s.createTitle = [](int style, const play::TitleCallbacks& callbacks) -> engine::Node* {
    Title* title = Title::create(style);
    if (!title) return nullptr;
    if (callbacks.home) title->setHomeCallback(callbacks.home);
    if (callbacks.buyCoins) title->setBuyCoinsCallback(callbacks.buyCoins);
    if (callbacks.boost) title->setBoostCallback(callbacks.boost);
    if (callbacks.paytable) title->setPaytableCallback(callbacks.paytable);
    return title;
  };
  s.updateTitle = [](engine::Node* node, bool animate) {
    // The scene hands back the plain node it received from createTitle; the cast recovers the
    // Title and ignores anything else.
    if (auto* title = dynamic_cast<Title*>(node)) title->updateData(animate);
  };
  s.titleBoostButton = [](engine::Node* node) -> engine::Node* {
    auto* title = dynamic_cast<Title*>(node);
    return title ? title->getButton("boost") : nullptr;
  };
  s.createStore = [](int page, std::function<void()> onClose) -> engine::Node* {
    StoreDialog* store = StoreDialog::create(page);
    if (store && onClose) {
      // Both hooks get onClose, so it must be copied here before the next line moves it away.
      store->setUserDataChangeCallback(onClose);
      store->setDismissHook(std::move(onClose));
    }
    return store;
  };
  s.createPaytable = [](int gameId) -> engine::Node* { return PaytableDialog::create(gameId); };
  s.createBoostDialog = [](int current, const play::BoostCallbacks& callbacks) -> engine::Node* {
    // Copied one by one because the dialog's handlers outlive this call, while callbacks is only a
    // reference.
    auto buy = callbacks.buy;
    auto choose = callbacks.choose;
    auto cancel = callbacks.cancel;
    return BoostDialog::create(
        current, [buy](engine::Node*) { if (buy) buy(); },
        [choose](engine::Node* button) { if (choose && button) choose(static_cast<int>(button->getUserTag())); },
        [cancel](engine::Node*) { if (cancel) cancel(); });
  };
  s.showFullAd = [](const std::string& location) { FullAdPlayerBase::prepare(location); };
}

}  // namespace app
