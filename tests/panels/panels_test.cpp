// The social and more-coins panels against the real desktop host (its own thread) and a
// backend that answers the social login as told.
#include <gtest/gtest.h>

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
#include "services/parse.h"
#include "platform/game_thread.h"
#include "support/ui_fixture.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Answers "pf_login" with the reply it is given, after writing the account and "fblinked" (flushed)
// meanwhile: the panel alone decides what a refused login leaves.
class LoginBackend : public nsparse::Client {
 public:
  // Set before each press; it is copied when the login is sent.
  Json::Value reply;
  int logins = 0;
  std::string send(const std::string& name, Json::Value params, const nsparse::Callback& callback, bool) override {
    if (name == "pf_save") ++saves;
    // Other requests get their name back and their callback is not called.
    if (name != "pf_login") return name;
    ++logins;
    UserDefaultSQL::store().setInt(keys::fblinked, 1);
    UserDefaultSQL::store().setString(keys::fbid, "100000");
    UserDefaultSQL::store().flush();
    Json::Value r = reply;
    // Callback and reply are captured by value, so the answer stays valid if the test changes the
    // reply before the game thread runs it.
    engine::runOnGameThread([callback, r] { callback(r); });
    return name;
  }
  void set(const std::string&, const nsparse::Callback&) override {}
  void reset(const std::string&) override {}
  void clear() override {}
  int saves = 0;
};

// Fixture with the real host but a scripted backend, so a test chooses the login's reply and can
// count the logins asked. It also counts how often a panel calls its refresh callback.
class PanelTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Dispather::clear();
    picture("facebook_panel.png", 600, 720);
    picture("panel_sheet.png", 512, 512);
    float y = 0;
    for (const char* f : {"fb_btn_share.png", "fb_btn_invite.png", "fb_btn_connect.png", "more_btn_apps.png",
                          "more_btn_video.png", "more_btn_chest.png"}) {
      SpriteFrameCache::shared().registerFrame(f, "panel_sheet.png", {0, y, 260, 90});
      y += 80;
    }
    // The fixture keeps its own pointer to the client, through which tests set the reply and read
    // the counters.
    backend_ = std::make_shared<LoginBackend>();
    nsparse::Parse::setClient(backend_);
    DesktopHost::Options options;
    options.writableDir = dir_.str() + "/";
    host_ = DesktopHost::install(options);
    ledger()->_read();
    // Set in memory only, unlike a saved balance: a stored figure that matches later must have
    // been written by the reward.
    ledger()->chips = 1000;
    Device::clearRecordedMessageBoxes();
    scene_ = runScene();
  }
  void TearDown() override {
    RewardVideoPlayerBase::releaseChain();
    // The host runs on its own thread, so it is stopped before the channel and client it may still
    // use are removed.
    host_->stop();
    Dispather::setHostChannel(nullptr);
    nsparse::Parse::setClient(nullptr);
    Dispather::clear();
    UiTest::TearDown();
  }
  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  // Needs no timed wait, because the backend answers inside the process.
  void settle() {
    desktop::settle(*host_);
    frames(2);
  }
  SharedPanel* openPanel(bool social) {
    // The callback captures the fixture, so the panel must not call it once the test has ended.
    SharedPanel* p = panels::open(scene_, social, [this] { ++refreshes_; });
    frames(20);
    return p;
  }
  // Returns the newest box of the whole test, which may come from an earlier press; an empty
  // string means none was shown.
  std::string lastBox() const {
    const auto& boxes = Device::recordedMessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().message;
  }
  void social(const std::string& json) {
    ASSERT_TRUE(desktop::sandboxCommand(*host_, Dispather::parse(R"({"social": )" + json + "}"))["ok"].asBool()) << json;
  }

  std::shared_ptr<DesktopHost> host_;
  std::shared_ptr<LoginBackend> backend_;
  Scene* scene_ = nullptr;
  int refreshes_ = 0;
};

TEST_F(PanelTest, OpensOnceUnfoldsAndATapOutsideFoldsIt) {
  RefPtr<SharedPanel> p(openPanel(true));
  ASSERT_TRUE(p);
  // The first panel is still in the scene, so the second call gets null.
  EXPECT_EQ(panels::open(scene_, true, {}), nullptr) << "one social panel at a time";
  // Full scale and opacity show that the unfolding has ended within the 20 frames.
  EXPECT_FLOAT_EQ(p->getScaleY(), 1.0f);
  EXPECT_EQ(p->getOpacity(), 255);
  EXPECT_EQ(p->getPosition(), Vec2(640, kFIXED_HEIGHT - 1056));
  // With the 720-high picture, the height comes to 180 + 360 = 540.
  EXPECT_EQ(p->button("fb_btn_connect.png")->getPosition(), Vec2(300, 720 / 4.0f + 360));
  ASSERT_TRUE(tap({1800, 1000}));
  EXPECT_TRUE(p->isFolding());
  // Folding starts with the tap, but the panel leaves the scene only after some frames.
  frames(20);
  EXPECT_EQ(p->getParent(), nullptr);
}

TEST_F(PanelTest, ShareAndInvitePayOnceAndACancelPaysNothing) {
  struct Case {
    const char* message;
    const char* flag;
    const char* mode;
    int64_t paid;
    bool flagged;
  };
  // The cases share one store and run in order. The first press of each message pays nothing and
  // leaves its flag unset, the second pays 10000 and sets it, and the third finds it set. Chips go
  // from 1000 to 11000 and then 21000.
  for (Case c : {Case{"fbShare", "fbshare", "cancelled", 0, false}, Case{"fbShare", "fbshare", "shared", 10000, true},
                 Case{"fbShare", "fbshare", "shared", 0, true}, Case{"fbInvite", "fbInvite", "silent", 0, false},
                 Case{"fbInvite", "fbInvite", "shared", 10000, true}, Case{"fbInvite", "fbInvite", "shared", 0, true}}) {
    social(std::string(R"({")") + c.message + R"(": ")" + c.mode + R"("})");
    RefPtr<FacebookPanel> p(static_cast<FacebookPanel*>(openPanel(true)));
    int64_t before = ledger()->chips;
    if (std::string(c.message) == "fbShare") p->share();
    else p->invite();
    settle();
    EXPECT_EQ(ledger()->chips - before, c.paid) << c.message << " " << c.mode;
    relaunchStore();
    EXPECT_EQ(store().getBool(c.flag, false), c.flagged) << "flushed with the credit";
    // Stored chips are compared only after a payment, because the opening balance was never saved
    // here.
    if (c.paid) {
      EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(before + c.paid));
      EXPECT_EQ(lastBox(), "Congratulations, You get rewarded for 10000 coins.");
    }
    p->dismiss();
    frames(20);
  }
}

TEST_F(PanelTest, ConnectPaysOnceAndARefusedLoginLeavesTheAccountUnlinked) {
  struct Case {
    const char* reply;
    int64_t paid;
    const char* box;
    int linked;
    int logins;  // logins asked so far
  };
  // The login counts are running totals. Three refusals each ask once, the fourth login succeeds,
  // and the fifth press finds the account linked and asks nothing, so the total stays at 4 and
  // that row's reply goes unused.
  const Case cases[] = {
      {R"({"status": 1})", 0, "Fail to connect Facebook", 0, 1},
      {R"([])", 0, "Fail to connect Facebook", 0, 2},
      {R"([{"nouser": 1}])", 0, "Fail to connect Facebook", 0, 3},
      {R"([{"user": {"fblinked": 1, "fbname": "Sandbox Player"}}])", 50000,
       "Success to connect Facebook!\n You get rewarded for 50000 coins.", 1, 4},
      {R"({"status": 0, "fblinked": 1})", 0, "Already connected to Facebook.", 1, 4},
  };
  for (const auto& c : cases) {
    backend_->reply = Dispather::parse(c.reply);
    RefPtr<FacebookPanel> p(static_cast<FacebookPanel*>(openPanel(true)));
    int64_t before = ledger()->chips;
    int refreshes = refreshes_;
    p->connect();
    settle();
    EXPECT_EQ(ledger()->chips - before, c.paid) << c.reply;
    EXPECT_EQ(lastBox(), c.box) << c.reply;
    EXPECT_EQ(backend_->logins, c.logins) << c.reply;
    relaunchStore();
    // For a refusal this must be 0 although the backend wrote and flushed 1 before answering, so
    // the panel has to undo it on disk too.
    EXPECT_EQ(store().getInt(keys::fblinked, 0), c.linked) << c.reply;
    if (c.paid) {
      EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(before + c.paid));
    }
    // Only the last row has 4 logins and no payment, so it alone expects no refresh. Refused
    // logins refresh once, as the paid one does.
    EXPECT_EQ(refreshes_ - refreshes, c.logins == 4 && c.paid == 0 ? 0 : 1) << c.reply;
    p->dismiss();
    frames(20);
  }
}

TEST_F(PanelTest, VideoPaysOnceAndRefreshesEvenWhenThePanelFoldedAndAFoldingPanelIgnoresTaps) {
  desktop::sandboxCommand(*host_, Dispather::parse(R"({"ads": {"showUnityRVAD": "silent"}})"));
  store().setInt(keys::videoRewards, 1500);
  RefPtr<MoinCoinPanel> p(static_cast<MoinCoinPanel*>(openPanel(false)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getPosition(), Vec2(1312, kFIXED_HEIGHT - 1056));
  Vec2 video = p->button("more_btn_video.png")->convertToWorldSpaceAR({});
  ASSERT_TRUE(tap(video));
  settle();
  p->dismiss();
  tap(video);  // folding: nothing is asked again
  settle();
  Json::Value received = host_->takeReceived();
  int asked = 0;
  for (const auto& m : received) asked += m["name"].asString() == "showUnityRVAD";
  EXPECT_EQ(asked, 1);
  Json::Value done(Json::objectValue);
  done["status"] = 200;
  Dispather::receive("showUnityRVAD", done);
  Dispather::receive("showUnityRVAD", done);
  frames(2);
  EXPECT_EQ(ledger()->chips, 2500) << "paid once, after the fold";
  EXPECT_EQ(refreshes_, 1) << "the opener's counters follow a reward that lands after the fold";
}

}  // namespace
}  // namespace mzo::testing
