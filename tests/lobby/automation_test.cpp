// The desktop program's view of the lobby: the scene "lobby", the scene-table entry and the
// "lobby" command.
#include <gtest/gtest.h>

#include "lobby/automation.h"
#include "lobby_fixture.h"
#include "platform/automation/shell.h"
#include "platform/director.h"

using namespace engine;

namespace mzo::testing {
namespace {

using LobbyAutomation = LobbyTest;

// The order matters: the command is refused while no lobby runs, then the scene is opened by name,
// and the later calls answer from that running lobby.
TEST_F(LobbyAutomation, SceneReadsTheLedgerAndTheCommandReportsAndPays) {
  Json::Value none(Json::objectValue);
  EXPECT_FALSE(lobby::lobbyCommand(none)["ok"].asBool()) << "no lobby running";
  lobby::registerAutomation();
  ASSERT_TRUE(scenes::has(scenes::Opener::Lobby));
  // SetUp() left 1000 coins on the ledger object, so seeing 777 later shows that opening the scene
  // read the stored amount.
  store().setString(keys::chips, "777");
  store().setFloat(keys::plpx, -4000);
  setCurrent(11);  // node 11 is in view at -4000
  Scene* scene = runScene(createAutomationScene("lobby"));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getName(), "lobby");
  EXPECT_EQ(ledger()->chips, 777) << "the ledger read from the local settings";
  advance(0.2);
  Json::Value answer = lobby::lobbyCommand(none);
  EXPECT_FLOAT_EQ(answer["offset"].asFloat(), -4000);
  EXPECT_EQ(answer["current"].asInt(), 11);
  EXPECT_EQ(answer["dots"].asInt(), 620);
  Json::Value pay(Json::objectValue);
  // Three wrong shapes for a prize: a bare number, an array without its two amounts, and a string.
  for (Json::Value bad : {Json::Value(5), Json::Value(Json::arrayValue), Json::Value("x")}) {
    pay["prize"] = bad;
    EXPECT_FALSE(lobby::lobbyCommand(pay)["ok"].asBool());
  }
  // Here the shape is right, coins then gems, but the coins are negative, so the payment is still
  // refused.
  pay["prize"] = Json::Value(Json::arrayValue);
  pay["prize"].append(-1);
  pay["prize"].append(0);
  EXPECT_FALSE(lobby::lobbyCommand(pay)["ok"].asBool());
  // The refused payments left the ledger alone, so 777 + 100 gives exactly 877 coins.
  pay["prize"][0] = 100;
  pay["prize"][1] = 2;
  answer = lobby::lobbyCommand(pay);
  EXPECT_EQ(answer["coins"].asInt64(), 877);
  EXPECT_EQ(answer["gems"].asInt64(), ledger()->gems);
  Json::Value tree;
  Node* canvas = scene->getChildByName("canvas");
  canvas->getChildren().front()->describe(tree);
  EXPECT_FLOAT_EQ(tree["offset"].asFloat(), -4000) << "the tree shows the map offset";
  EXPECT_NE(scenes::open(scenes::Opener::Lobby), nullptr);
}

}  // namespace
}  // namespace mzo::testing
