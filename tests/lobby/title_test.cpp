// The title bar: elements by style, counters, the avatar and the purchase refresh.
#include <gtest/gtest.h>

#include "lobby_fixture.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/sprite_x.h"

using namespace engine;

namespace mzo::testing {
namespace {

using TitleTest = LobbyTest;

// Builds title bars in style 0 for the lobby and style 1 for a machine, and checks their layout,
// counters, avatar and buttons. A bar reads the ledger and the store when it is created, so tests
// set balances, social id and local picture first. Press callbacks are attached afterwards, and a
// frame runs before the first tap. The bars share one purchase callback slot in the ledger, which
// the newest bar takes over.
TEST_F(TitleTest, StylesPlaceTheirElements) {
  struct Case {
    int style;
    const char* name;
    Vec2 at;
  };
  const float H = kFIXED_HEIGHT;
  // Names are looked up per style because both bars use some of them, such as "coins" and
  // "buy_coins", at different places. Heights are measured down from the top edge.
  for (Case c : {Case{0, "go", {393, H - 54}}, Case{0, "setting", {1509, H - 54}}, Case{0, "buy_coins", {815, H - 54}},
                 Case{0, "buy_gems", {1383, H - 54}}, Case{0, "coins", {669.5f, H - 61.5f}}, Case{0, "gems", {1241.5f, H - 56.5f}},
                 Case{0, "avatar", {960, H - 70}}, Case{1, "home", {341.5f, H - 42.5f}}, Case{1, "buy_coins", {810.5f, H - 41.5f}},
                 Case{1, "boost", {1438, H - 41.5f}}, Case{1, "info", {1577.5f, H - 42.5f}}, Case{1, "coins", {645.5f, H - 42.5f}},
                 Case{1, "gems", {1245.5f, H - 42.5f}}}) {
    Title* title = Title::create(c.style);
    ASSERT_NE(title, nullptr);
    Node* node = title->getChildByName(c.name);
    ASSERT_NE(node, nullptr) << c.style << " " << c.name;
    EXPECT_EQ(node->getPosition(), c.at) << c.style << " " << c.name;
  }
  // The avatar and the "go" button belong to the lobby bar alone, so code that handles both styles
  // must expect null for them here.
  Title* machine = Title::create(1);
  EXPECT_EQ(machine->getChildByName("avatar"), nullptr);
  EXPECT_EQ(machine->getChildByName("go"), nullptr);
  EXPECT_FLOAT_EQ(machine->getCoinCounter()->getScale(), 0.8f);
}

// The ledger holds a single callback, so creating the machine's bar replaces the lobby bar's.
// Later balances reach the older bar neither while the newer one lives nor after it is removed.
TEST_F(TitleTest, CountersShowTheLedgerAndThePurchaseRefreshesTheNewestBar) {
  ledger()->chips = 1234;
  ledger()->gems = 56;
  Scene* scene = runScene();
  Title* lobbyBar = Title::create(0);
  scene->addChild(lobbyBar);
  EXPECT_EQ(lobbyBar->getCoinCounter()->getCurrentValue(), 1234);
  EXPECT_EQ(lobbyBar->getGemCounter()->getCurrentValue(), 56);
  Title* machineBar = Title::create(1);
  scene->addChild(machineBar);
  ledger()->chips = 5000;
  ASSERT_TRUE(ledger()->purchaseCallback);
  ledger()->purchaseCallback("cp001");
  // The target is compared, not the current value, because the counter runs up to the new balance
  // over time.
  EXPECT_EQ(machineBar->getCoinCounter()->getTargetValue(), 5000) << "the machine's bar counts up";
  EXPECT_EQ(lobbyBar->getCoinCounter()->getTargetValue(), 1234) << "the older bar is left alone";
  // The callback stays in the ledger after its bar has left the scene, so calling it then must do
  // no harm.
  machineBar->removeFromParent();
  frame();
  ledger()->purchaseCallback("cp001");  // that bar is gone: nothing happens
  EXPECT_EQ(lobbyBar->getCoinCounter()->getTargetValue(), 1234);
}

// Pressing twice shows that a local picture does not use up the avatar: both presses arrive and
// the lock stays off. Its order of -1 draws it beneath siblings of order 0.
TEST_F(TitleTest, AvatarWithoutSocialIdShowsTheLocalPictureAndStaysPressable) {
  store().setString(keys::lcavatar, "avatars/avata7.png");
  Scene* scene = runScene();
  Title* title = Title::create(0);
  scene->addChild(title);
  int presses = 0;
  title->setAvatarCallback([&] { ++presses; });
  frame();
  EXPECT_EQ(title->getAvatar()->getPictureName(), "avatars/avata7.png");
  EXPECT_EQ(title->getAvatar()->getLocalZOrder(), -1);
  EXPECT_TRUE(tapNode(title->getAvatar()));
  frames(30);
  EXPECT_TRUE(tapNode(title->getAvatar()));
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(title->isAvatarLocked());
}

TEST_F(TitleTest, AvatarNamesOutsideTheShippedSetFallBackToTheDefault) {
  // The stored name must match a shipped file exactly. A path elsewhere, number 20, a leading zero
  // and a negative number all fail, although some of them resemble valid names.
  for (const char* bad : {"../../etc/passwd", "avatars/avata20.png", "avatars/avata07.png", "avatars/avata-1.png", "x.png", ""}) {
    store().setString(keys::lcavatar, bad);
    EXPECT_EQ(Title::localAvatar(), kPARSE_DEFAULT_LCAVATAR) << bad;
  }
  // 19 is the highest accepted number, one below the rejected 20.
  store().setString(keys::lcavatar, "avatars/avata19.png");
  EXPECT_EQ(Title::localAvatar(), "avatars/avata19.png");
  EXPECT_TRUE(log_.contains("not one of the shipped avatars"));
}

// Once a remote picture is in place the avatar no longer reacts to presses. The picture is cached
// beforehand, so it shows at creation without a network reply.
TEST_F(TitleTest, RemotePictureLocksTheAvatar) {
  store().setString(keys::fbid, "1000123");
  cachePicture("1000123");
  Scene* scene = runScene();
  Title* title = Title::create(0);  // asks for the picture at creation; it is in the cache
  scene->addChild(title);
  int presses = 0;
  title->setAvatarCallback([&] { ++presses; });
  EXPECT_EQ(title->getAvatar()->getFileName(), "1000123") << "the social id is the cache key";
  // The lock is checked after 12 frames and not at once, since it may follow the picture a little
  // later. The tap comes after that, so it meets a locked avatar.
  frames(12);
  EXPECT_TRUE(title->isAvatarLocked());
  tapNode(title->getAvatar());
  frames(30);
  EXPECT_EQ(presses, 0);
}

TEST_F(TitleTest, SocialIdThatIsNotDigitsIsNeverFetched) {
  // The id becomes part of a web address, so every character has to be a digit. A trailing letter,
  // a slash or a leading space is enough to refuse it, and the avatar's file name stays empty.
  for (const char* bad : {"../x", "12a", "1/picture", " 12"}) {
    store().setString(keys::fbid, bad);
    Title* title = Title::create(0);
    EXPECT_EQ(title->getAvatar()->getFileName(), "") << bad;
  }
  EXPECT_TRUE(log_.contains("not a social identifier"));
  EXPECT_EQ(Title::profilePictureUrl("42"), std::string(MZO_SOCIAL_PICTURE_BASE) + "42/picture?type=normal");
}

// The picture is scaled by the larger of the two ratios to a box of 140 by 140, so it fills the
// box and may overhang. For 280 × 140 the ratios are 0.5 and 1, giving 1; for 70 × 70 both are 2.
TEST_F(TitleTest, UpdateAvatarCoversTheBox) {
  picture("wide.png", 280, 140);
  picture("small.png", 70, 70);
  Title* title = Title::create(0);
  title->updateAvatar("wide.png", false);
  EXPECT_FLOAT_EQ(title->getAvatar()->getScale(), 1.0f);
  title->updateAvatar("small.png", false);
  EXPECT_FLOAT_EQ(title->getAvatar()->getScale(), 2.0f);
  title->updateAvatar("img_selector1.png", true);
  EXPECT_FLOAT_EQ(title->getAvatar()->getScale(), 140.0f / 110.0f);
}

TEST_F(TitleTest, ButtonsCallTheirCallbacks) {
  Scene* scene = runScene();
  Title* lobbyBar = Title::create(0);
  scene->addChild(lobbyBar);
  std::vector<std::string> pressed;
  // The home callback serves "go" in this style and "home" in the machine's bar, so one setter
  // covers both exits.
  lobbyBar->setHomeCallback([&] { pressed.push_back("go"); });
  lobbyBar->setOptCallback([&] { pressed.push_back("setting"); });
  lobbyBar->setBuyCoinsCallback([&] { pressed.push_back("buy_coins"); });
  lobbyBar->setBuyGemsCallback([&] { pressed.push_back("buy_gems"); });
  frame();
  for (const char* name : {"go", "setting", "buy_coins", "buy_gems"}) {
    EXPECT_TRUE(tapNode(lobbyBar->getButton(name))) << name;
    frames(30);
  }
  // Comparing the whole list proves that each button fired once, in order, and triggered no other
  // callback.
  EXPECT_EQ(pressed, (std::vector<std::string>{"go", "setting", "buy_coins", "buy_gems"}));
  // Both bars lie along the top of the same scene, so the first is removed to keep it from taking
  // taps meant for the second.
  lobbyBar->removeFromParent();
  Title* machineBar = Title::create(1);
  scene->addChild(machineBar);
  pressed.clear();
  machineBar->setHomeCallback([&] { pressed.push_back("home"); });
  machineBar->setBoostCallback([&] { pressed.push_back("boost"); });
  machineBar->setPaytableCallback([&] { pressed.push_back("info"); });
  machineBar->setBuyCoinsCallback([&] { pressed.push_back("buy_coins"); });
  frame();
  for (const char* name : {"home", "boost", "info", "buy_coins"}) {
    EXPECT_TRUE(tapNode(machineBar->getButton(name))) << name;
    frames(30);
  }
  EXPECT_EQ(pressed, (std::vector<std::string>{"home", "boost", "info", "buy_coins"}));
}

}  // namespace
}  // namespace mzo::testing
