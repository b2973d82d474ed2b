// The launch: data files copied into the settings, the plugins configuration, the digest check.
#include "app/app_fixture.h"

#include <json/reader.h>

#include <thread>

#include "platform/game_thread.h"

namespace mzo::testing {
namespace {

// The "extra" member is there to show that the launch keeps what it does not use.
const char* kPlugins = R"({"misc":{"ios":{"appname":"Mzo Test"}},"parse":{"pid":"app-1"},"iap":{"sku":"sku-1"},
 "facebook":{"applink":"https://l","ios":{"share":"https://s"}},"extra":{"kept":true}})";

class LaunchTest : public AppTest {
 protected:
  // The base makes dir_ the search path, so the files written here are the ones the launch reads.
  // Each task file has its own key, which would show a copy stored under the wrong name.
  void SetUp() override {
    AppTest::SetUp();
    writeFile("plugins.json", kPlugins);
    for (int n = 1; n <= 10; ++n) writeFile("tasks" + std::to_string(n) + ".json", "[{\"key\":\"t" + std::to_string(n) + "\"}]");
  }
  // Digests of the files as they are now, so a test must call this before it changes one.
  std::map<std::string, std::string> digests() {
    std::map<std::string, std::string> d;
    for (const char* name : {"plugins.json", "tasks1.json", "tasks2.json", "tasks3.json", "tasks4.json", "tasks5.json",
                             "tasks6.json", "tasks7.json", "tasks8.json", "tasks9.json", "tasks10.json"})
      d[name] = Util::md5OfFile(name);
    return d;
  }
  // Flips the lowest bit of the middle byte, leaving the length alone. In the 14 bytes of
  // tasks7.json that is index 7, where ':' becomes ';'. The inner block closes the reader before
  // the same file is written.
  void changeOneByte(const std::string& name) {
    std::string text;
    {
      std::ifstream in(dir_.file(name), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text[text.size() / 2] ^= 1;
    writeFile(name, text);
  }
};

TEST_F(LaunchTest, WithMatchingFilesTheFirstSceneHoldsLoadingCfgAndTheStoreHoldsEveryFile) {
  LaunchOptions options;
  options.digests = digests();
  std::string surface;
  options.createSurface = [&](const char* title) { surface = title; };
  engine::Scene* first = AppDelegate::applicationDidFinishLaunching(options);
  // Puts the recording backend back in place after the launch.
  nsparse::Parse::setClient(backend_);
  ASSERT_TRUE(first);
  EXPECT_EQ(surface, "mzo");
  EXPECT_TRUE(exits_.empty());
  runScene(first);
  EXPECT_TRUE(findCfg());
  relaunchStore();  // flushed: a new process would read them back
  EXPECT_EQ(store().getString("plugins.json", ""), kPlugins);
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(store().getString("tasks" + std::to_string(n) + ".json", ""), "[{\"key\":\"t" + std::to_string(n) + "\"}]");
  EXPECT_EQ(kAPP_NAME, "Mzo Test");
  EXPECT_EQ(kPARSE_APPID, "app-1");
  // The launch has replaced the address the fixture set.
  EXPECT_EQ(kPARSE_SERVER, MZO_BACKEND_URL);
}

TEST_F(LaunchTest, OneChangedByteOfTasks7EndsWithStatusOneAndALineNamingIt) {
  auto expected = digests();
  changeOneByte("tasks7.json");
  LaunchOptions options;
  options.digests = expected;
  // The exit handler only records the status, so the call returns, and it returns null instead of
  // a scene.
  EXPECT_EQ(AppDelegate::applicationDidFinishLaunching(options), nullptr);
  nsparse::Parse::setClient(backend_);
  ASSERT_EQ(exits_.size(), 1u);
  EXPECT_EQ(exits_[0], 1);
  EXPECT_TRUE(log_.contains("\"tasks7.json\" does not match its digest"));
  // The changed byte keeps the length, so comparing sizes is enough to show that the file was
  // stored before the digest check failed.
  EXPECT_EQ(store().getString("tasks7.json", "").size(), std::string("[{\"key\":\"t7\"}]").size());  // the copy stays
}

TEST_F(LaunchTest, DigestsAreComparedInFileNameOrder) {
  auto expected = digests();
  changeOneByte("tasks2.json");
  changeOneByte("tasks10.json");
  // Names compare as text, so "tasks10.json" comes before "tasks2.json" and is reported first
  // although both differ.
  EXPECT_EQ(AppDelegate::firstMismatch(expected), "tasks10.json");
  std::filesystem::remove(dir_.file("tasks10.json"));
  EXPECT_EQ(AppDelegate::firstMismatch(expected), "tasks10.json");  // unreadable counts as zero bytes
  expected["tasks1.json"] = "";
  // The file tasks1.json is unchanged, and its name sorts ahead of "tasks10.json" because '.' is
  // below '0'.
  EXPECT_EQ(AppDelegate::firstMismatch(expected), "tasks1.json");  // no digest built: never a match
}

TEST_F(LaunchTest, TheBuildCarriesElevenDigests) {
  auto built = AppDelegate::builtDigests();
  // One for plugins.json and ten for the task files, each an MD5 written as 32 hex digits.
  EXPECT_EQ(built.size(), 11u);
  EXPECT_EQ(built.count("tasks10.json"), 1u);
  EXPECT_EQ(built["plugins.json"].size(), 32u);
}

TEST_F(LaunchTest, PluginsPreparesTheGlobalsAndWritesItsMembers) {
  // Copies the files into the store, where plugins() then finds its configuration.
  AppDelegate::parserDB();
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(AppDelegate::plugins(), root));
  EXPECT_EQ(kAPP_STORE, 200);
  EXPECT_EQ(kAPP_IAP, "sku-1");
  EXPECT_EQ(kAPP_FBINVITELINK, "https://l");
  EXPECT_EQ(kAPP_FBSHARELINK, "https://s");
  EXPECT_EQ(kPARSE_DEFAULT_LCNAME, "Slots Newbie");
  // The input has no "android" under "misc", so this member was written by plugins().
  EXPECT_EQ(root["misc"]["android"]["platform"].asInt(), 0);
  EXPECT_EQ(root["iap"]["android"]["lk"].asString().size(), 392u);
  // Comparing with Json::Value(0) also checks the type: a missing member would be null and fail.
  EXPECT_EQ(root["iap"]["android"]["teststatus"], Json::Value(0));
  for (const char* network : {"admob", "unityads"})
    for (const char* os : {"ios", "android"}) EXPECT_EQ(root[network][os]["teststatus"], Json::Value(0));
  EXPECT_TRUE(root["extra"]["kept"].asBool());
  EXPECT_TRUE(log_.contains(">>appstore code:200, desc:google"));
  // A new avatar is drawn on every call.
  std::set<std::string> avatars;
  // The avatar is drawn at random, so forty draws are made and at least two must differ.
  for (int i = 0; i < 40; ++i) {
    AppDelegate::plugins();
    avatars.insert(kPARSE_DEFAULT_LCAVATAR);
    EXPECT_EQ(kPARSE_DEFAULT_LCAVATAR.rfind("avatars/avata", 0), 0u);
  }
  EXPECT_GT(avatars.size(), 1u);
}

TEST_F(LaunchTest, APluginsConfigurationThatDoesNotParseLeavesEmptyNamesAndStore200) {
  writeFile("plugins.json", "{ not json");
  AppDelegate::parserDB();
  Json::Value root;
  // The broken input is replaced by a document that parses and still gets the written members.
  ASSERT_TRUE(Json::Reader().parse(AppDelegate::plugins(), root));
  EXPECT_EQ(kAPP_NAME, "");
  EXPECT_EQ(kAPP_STORE, 200);
  EXPECT_EQ(root["iap"]["android"]["lk"].asString().size(), 392u);
}

TEST_F(LaunchTest, TheHostsPluginsRequestBeforeLaunchCopiesTheFilesItself) {
  Dispather::setPluginsProvider(&AppDelegate::hostPlugins);
  std::string text = Dispather::cpp2n(json(R"({"method":"plugins"})"));
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(text, root));
  EXPECT_EQ(root["parse"]["pid"].asString(), "app-1");
  EXPECT_EQ(store().getString("tasks3.json", ""), "[{\"key\":\"t3\"}]");
  Dispather::setPluginsProvider({});
}

// The phone asks on its own thread while the game thread reads the globals and draws from the
// generator: that thread answers the text and leaves both to the game thread.
TEST_F(LaunchTest, TheHostsPluginsRequestFromItsOwnThreadWritesNoGlobalThere) {
  ASSERT_TRUE(engine::isGameThread());
  Dispather::setPluginsProvider(&AppDelegate::hostPlugins);
  // Asked while launch is still copying the files: the answer waits for the game thread's.
  std::string early;
  std::thread first([&early] { early = Dispather::cpp2n(json(R"({"method":"plugins"})")); });
  AppDelegate::parserDB();
  AppDelegate::plugins();
  first.join();
  engine::GameThreadQueue::shared().drain();

  kAPP_NAME = kPARSE_APPID = kAPP_IAP = kPARSE_DEFAULT_LCAVATAR = "set by the game thread";
  kAPP_STORE = 7;
  srand48(77);
  const long draw = lrand48();
  srand48(77);
  std::string text;
  std::thread host([&text] { text = Dispather::cpp2n(json(R"({"method":"plugins"})")); });
  host.join();
  for (const std::string& answer : {early, text}) {
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(answer, root)) << answer;
    EXPECT_EQ(root["parse"]["pid"].asString(), "app-1");
    EXPECT_EQ(root["iap"]["android"]["lk"].asString().size(), 392u);
  }
  EXPECT_EQ(kAPP_NAME, "set by the game thread");
  EXPECT_EQ(kPARSE_APPID, "set by the game thread");
  EXPECT_EQ(kAPP_IAP, "set by the game thread");
  EXPECT_EQ(kPARSE_DEFAULT_LCAVATAR, "set by the game thread");
  EXPECT_EQ(kAPP_STORE, 7);

  // The re-run of the steps, the avatar draw included, comes with the game thread's next drain.
  EXPECT_EQ(engine::GameThreadQueue::shared().drain(), 1u);
  EXPECT_EQ(kAPP_NAME, "Mzo Test");
  EXPECT_EQ(kPARSE_APPID, "app-1");
  EXPECT_EQ(kAPP_STORE, 200);
  EXPECT_EQ(kPARSE_DEFAULT_LCAVATAR, "avatars/avata" + std::to_string(draw % 20) + ".png");
  Dispather::setPluginsProvider({});
}

TEST_F(LaunchTest, GoingToTheBackgroundSetsIsbgWithoutFlushing) {
  AppDelegate::applicationDidEnterBackground();
  EXPECT_TRUE(store().getBool(keys::isbg, false));
  EXPECT_FALSE(director()->isAnimating());
  AppDelegate::applicationWillEnterForeground();
  EXPECT_TRUE(director()->isAnimating());
  // Coming back does not clear the mark; it stays true in the store.
  EXPECT_TRUE(store().getBool(keys::isbg, false));
  // A flush on the way to the background would have left nothing pending.
  EXPECT_TRUE(store().hasPendingChanges());
}

}  // namespace
}  // namespace mzo::testing
