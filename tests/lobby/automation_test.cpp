// The desktop program's view of the lobby: the scene "lobby", the scene-table entry and the
// "lobby" command.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/automation.h"
#include "data/util.h"
#include "lobby/automation.h"
#include "lobby_fixture.h"
#include "minigames/automation.h"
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

class LobbyReplay : public LobbyTest {
 protected:
  void TearDown() override {
    UtilData::setGivenSeed(std::nullopt);
    unregisterAutomationCommand("seed");
    LobbyTest::TearDown();
  }
  // What the lobby draws once the generator is seeded with 5: the draw that follows its building.
  static long drawAfterALobbySeededWith5() {
    srand48(5);
    RefPtr<Scene> lobby(Lobby1::scene());
    return lrand48();
  }
  // The shell's lobby, opened over a scene that draws from the generator every frame.
  long drawAfterTheShellsLobby(const std::vector<std::string>& before) {
    AutomationShell shell;
    EXPECT_TRUE(shell.execute(Dispather::parse(R"({"cmd":"scene","name":"drawing"})"))["ok"].asBool());
    advance(0.1);
    for (const std::string& command : before) EXPECT_TRUE(shell.execute(Dispather::parse(command))["ok"].asBool()) << command;
    EXPECT_TRUE(shell.execute(Dispather::parse(R"({"cmd":"scene","name":"lobby"})"))["ok"].asBool());
    return lrand48();
  }
  void SetUp() override {
    LobbyTest::SetUp();
    lobby::registerAutomation();
    minigames::registerAutomation();  // the shell's "seed"
    registerAutomationScene("drawing", [] {
      Scene* scene = Scene::create();
      scene->setName("drawing");
      Node* drawer = Node::create();
      drawer->schedule([](float) { (void)lrand48(); }, "draw");
      scene->addChild(drawer);
      return scene;
    });
  }
};

// A seed given by the shell or the command line wins over the lobby scene's start-up seeding
// (the time), and the scene `scene` replaces draws nothing after the lobby is made: the big-sale
// draw, the portraits and every later draw are the same on every run.
TEST_F(LobbyReplay, AGivenSeedFixesTheShellsLobbyAndTheReplacedSceneDrawsNoMore) {
  EXPECT_EQ(drawAfterTheShellsLobby({R"({"cmd":"seed","value":5})"}), drawAfterALobbySeededWith5()) << "the shell's seed";
  ASSERT_TRUE(app::setLaunchOption("--seed", "5"));
  EXPECT_EQ(drawAfterTheShellsLobby({}), drawAfterALobbySeededWith5()) << "--seed";
  UtilData::setGivenSeed(std::nullopt);
  EXPECT_NE(drawAfterTheShellsLobby({}), drawAfterALobbySeededWith5()) << "without a given seed, the time";
}

}  // namespace
}  // namespace mzo::testing
