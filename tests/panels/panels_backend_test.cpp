// The social and more-coins panels with the real desktop host, the real backend client and the
// local Parse Server (scripts/backend start): its "facebook" provider takes the sandbox account.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <json/reader.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "desktop/host/desktop_commands.h"
#include "desktop/host/desktop_host.h"
#include "panels/shared_panel.h"
#include "platform/device.h"
#include "platform/ref.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "services/parse_client.h"
#include "support/http_test_server.h"
#include "support/ui_fixture.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Fixture that joins a real desktop host and a real backend client to a scene holding the panels.
// A test sets the sandbox's answer, presses a button, then pumps host and frames until the outcome
// shows. Results are read three ways: chips in the shared ledger, recorded message boxes, and the
// store after a relaunch.
class PanelBackendTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Dispather::clear();
    picture("facebook_panel.png", 600, 720);
    picture("panel_sheet.png", 512, 512);
    // The rows start 80 apart, at 0 to 400, and the last one ends at 400 + 90 = 490, inside the
    // 512-high sheet.
    float y = 0;
    for (const char* f : {"fb_btn_share.png", "fb_btn_invite.png", "fb_btn_connect.png", "more_btn_apps.png",
                          "more_btn_video.png", "more_btn_chest.png"}) {
      SpriteFrameCache::shared().registerFrame(f, "panel_sheet.png", {0, y, 260, 90});
      y += 80;
    }
    const char* url = std::getenv("MZO_BACKEND_URL");
    // An empty variable counts as unset, so both cases fall back to the built-in address.
    kPARSE_SERVER = url && *url ? url : MZO_BACKEND_URL;
    const char* source = std::getenv("MZO_SOURCE_DIR");
    // Without the variable the path is relative, so the test then has to run from the source root.
    std::ifstream in(std::string(source ? source : ".") + "/assets/plugins.json");
    Json::Value plugins;
    in >> plugins;
    kPARSE_APPID = plugins["parse"]["pid"].asString();
    nsparse::BackendOptions backend;
    // The store is looked up on each call, not held as a reference from set-up.
    backend.settings = []() -> engine::SettingsStore& { return UserDefaultSQL::store(); };
    backend_ = nsparse::installBackend(backend);
    DesktopHost::Options options;
    options.writableDir = dir_.str() + "/";
    host_ = DesktopHost::install(options);
    // The balance is saved as well as set, so the stored chips already agree with the ledger
    // before the first press. The unpaid cases below compare the two.
    ledger()->_read();
    ledger()->chips = 1000;
    ledger()->_save();
    Device::clearRecordedMessageBoxes();
    scene_ = runScene();
    // A fatal failure here skips the test body but still runs TearDown, so this check comes last,
    // once everything TearDown uses exists.
    ASSERT_FALSE(DesktopHost::sandboxToken().empty()) << "the local backend has made no social token (scripts/backend start)";
  }
  void TearDown() override {
    RewardVideoPlayerBase::releaseChain();
    // The host stops before the channel and the client are taken away, so it is not left working
    // against either of them.
    host_->stop();
    Dispather::setHostChannel(nullptr);
    nsparse::Parse::setClient(nullptr);
    backend_.reset();
    Dispather::clear();
    UiTest::TearDown();
  }
  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  // Until a message box appears: the last step of every press that reaches the server.
  std::string nextBox() {
    // Counts only boxes that appear after this call. A box already shown by the press itself is
    // missed, and the wait then runs out.
    size_t before = Device::recordedMessageBoxes().size();
    bool shown = pumpUntil([&] {
      desktop::settle(*host_);
      return Device::recordedMessageBoxes().size() > before;
    });
    frames(2);
    // The placeholder makes a timeout show up as a readable mismatch in the caller's comparison.
    return shown ? Device::recordedMessageBoxes().back().message : std::string("(no message box)");
  }
  void settle() {
    desktop::settle(*host_);
    // The condition is never true, so this pumps for the full 50 ms. It serves presses after which
    // no box is expected and there is nothing to wait for.
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    frames(2);
  }
  FacebookPanel* social() {
    auto* p = static_cast<FacebookPanel*>(panels::open(scene_, true, [] {}));
    // Lets the unfolding finish before a test presses anything.
    frames(20);
    return p;
  }
  void sandbox(const std::string& json) {
    ASSERT_TRUE(desktop::sandboxCommand(*host_, Dispather::parse(json))["ok"].asBool()) << json;
  }
  // Taking the messages also empties the host's record, so each call counts only what arrived
  // since the previous one.
  int asked(const std::string& message) {
    int n = 0;
    for (const auto& m : host_->takeReceived()) n += m["name"].asString() == message;
    return n;
  }

  std::shared_ptr<nsparse::BackendClient> backend_;
  std::shared_ptr<DesktopHost> host_;
  Scene* scene_ = nullptr;
};

TEST_F(PanelBackendTest, ARefusedConnectionPaysNothingAndTheSandboxAccountPaysOnce) {
  RefPtr<FacebookPanel> p(social());
  ASSERT_TRUE(p);
  // A cancelled login reaches the server with no account; its provider refuses it.
  sandbox(R"({"social": {"fbConnect4LC": "cancelled"}})");
  p->connect();
  EXPECT_EQ(nextBox(), "Fail to connect Facebook");
  EXPECT_EQ(ledger()->chips, 1000);
  relaunchStore();
  EXPECT_EQ(store().getInt(keys::fblinked, 0), 0) << "a refused login is not a connection";
  EXPECT_EQ(store().getString(keys::fbid, ""), "");
  EXPECT_EQ(store().getString(keys::sessionToken, ""), "");

  // A later press tries again, now with the sandbox account.
  sandbox(R"({"social": {"fbConnect4LC": "account"}})");
  // Discards the cancelled attempt's request, so the count below covers the second press alone.
  asked("fbConnect4LC");
  p->connect();
  EXPECT_EQ(nextBox(), "Success to connect Facebook!\n You get rewarded for 50000 coins.");
  EXPECT_EQ(asked("fbConnect4LC"), 1);
  EXPECT_EQ(ledger()->chips, 51000);
  relaunchStore();
  EXPECT_EQ(store().getInt(keys::fblinked, 0), 1);
  EXPECT_EQ(store().getString(keys::chips, ""), "51000") << "flushed with the flag";
  EXPECT_EQ(store().getString(keys::fbid, ""), "100000");
  EXPECT_FALSE(store().getString(keys::sessionToken, "").empty());

  p->connect();  // answered at once
  // The box is read directly because connect() has already shown it; nextBox() would wait for a
  // further one.
  ASSERT_FALSE(Device::recordedMessageBoxes().empty());
  EXPECT_EQ(Device::recordedMessageBoxes().back().message, "Already connected to Facebook.");
  // Gives a stray login request time to reach the host before the count is taken as zero.
  settle();
  EXPECT_EQ(asked("fbConnect4LC"), 0) << "no second login";
  EXPECT_EQ(ledger()->chips, 51000);
}

TEST_F(PanelBackendTest, ShareAndInvitePayOnceACancelPaysNothing) {
  struct Case {
    const char* message;
    const char* flag;
    const char* mode;
    int64_t paid;
    bool flagged;
  };
  // The order matters, because the flags persist from case to case. Each message is first
  // cancelled, then paid, then pressed again with its flag set: chips go 1000, 11000, 11000 for
  // the share and end at 21000 after the invite.
  for (Case c : {Case{"fbShare", "fbshare", "cancelled", 0, false}, Case{"fbShare", "fbshare", "shared", 10000, true},
                 Case{"fbShare", "fbshare", "shared", 0, true}, Case{"fbInvite", "fbInvite", "cancelled", 0, false},
                 Case{"fbInvite", "fbInvite", "shared", 10000, true}, Case{"fbInvite", "fbInvite", "shared", 0, true}}) {
    sandbox(std::string(R"({"social": {")") + c.message + R"(": ")" + c.mode + R"("}})");
    RefPtr<FacebookPanel> p(social());
    int64_t before = ledger()->chips;
    size_t boxes = Device::recordedMessageBoxes().size();
    if (std::string(c.message) == "fbShare") p->share();
    else p->invite();
    if (c.paid) EXPECT_EQ(nextBox(), "Congratulations, You get rewarded for 10000 coins.") << c.message;
    else settle();
    EXPECT_EQ(ledger()->chips - before, c.paid) << c.message << " " << c.mode;
    if (!c.paid) {
      EXPECT_EQ(Device::recordedMessageBoxes().size(), boxes);
    }
    relaunchStore();
    EXPECT_EQ(store().getBool(c.flag, false), c.flagged) << c.message << " " << c.mode;
    EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(before + c.paid));
    // The panel has to be gone before the next case, since a second social panel is not opened
    // while one is up.
    p->dismiss();
    frames(20);
  }
}

TEST_F(PanelBackendTest, AVideoPaysItsRewardOnceAndATapOutsideFoldsThePanel) {
  store().setInt(keys::videoRewards, 1500);
  sandbox(R"({"ads": {"showUnityRVAD": "twice"}})");
  // The reference keeps the panel alive after it leaves the scene, so its parent can still be read
  // at the end.
  RefPtr<MoinCoinPanel> p(static_cast<MoinCoinPanel*>(panels::open(scene_, false, [] {})));
  frames(20);
  ASSERT_TRUE(p);
  ASSERT_TRUE(tap(p->button("more_btn_video.png")->convertToWorldSpaceAR({})));
  settle();
  // A second round leaves room for the repeated completion to arrive. One payment gives 1000 +
  // 1500 = 2500; two would give 4000.
  settle();
  EXPECT_EQ(ledger()->chips, 2500) << "a completion delivered twice pays once";
  relaunchStore();
  EXPECT_EQ(store().getString(keys::chips, ""), "2500");
  ASSERT_TRUE(tap({1800, 1000}));
  EXPECT_TRUE(p->isFolding());
  frames(20);
  EXPECT_EQ(p->getParent(), nullptr);
}

}  // namespace
}  // namespace mzo::testing
