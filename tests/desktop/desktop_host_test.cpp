#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "data/data_center.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "desktop/host/desktop_commands.h"
#include "desktop/host/desktop_host.h"
#include "desktop/host/automation.h"
#include "platform/automation/shell.h"
#include "services/dispather.h"
#include "support/data_settings_fixture.h"
#include "support/host_recording.h"

namespace {

class DesktopHostTest : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    // The provider is set before _read() and before the host is installed, so both start with this
    // plugins text. It carries the test purchase key under iap.android.lk.
    Dispather::setPluginsProvider([] { return std::string(R"({"iap": {"android": {"lk": ")") + MZO_PURCHASE_PUBLIC_KEY + "\"}}}"; });
    DataCenter::sharedCenter()->_read();
    DesktopHost::Options options;
    options.openURL = [this](const std::string& url) {
      // The host calls this from its own thread while opened() reads the list from the test
      // thread, so both take the lock.
      std::lock_guard lock(openedMutex_);
      opened_.push_back(url);
      return true;
    };
    host_ = DesktopHost::install(options);
  }
  void TearDown() override {
    // The host is stopped first: its openURL callback captures this fixture, and its thread must
    // not run on while the channel and provider are removed.
    host_->stop();
    Dispather::setHostChannel(nullptr);
    Dispather::setPluginsProvider({});
    DataSettingsTest::TearDown();
  }
  // The host answers on its thread; the callbacks then wait on the game thread's queue.
  void settle() {
    // The order matters: pumping before the host is idle could miss a reply that has not been
    // queued yet.
    host_->waitIdle();
    pump();
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(openedMutex_);
    return opened_;
  }

  std::shared_ptr<DesktopHost> host_;
  std::mutex openedMutex_;
  std::vector<std::string> opened_;
};

TEST_F(DesktopHostTest, DeviceIdentifierIsKeptInTheWritableDirectory) {
  std::string first, second;
  std::thread::id callbackThread;
  Dispather::getUUID([&](const Json::Value& r) {
    // Callbacks may capture locals by reference because settle() runs them before the test
    // returns.
    first = r["uuid"].asString();
    callbackThread = std::this_thread::get_id();
  });
  settle();
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
  ASSERT_EQ(first.size(), 36u);
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  Dispather::getUUID([&](const Json::Value& r) { second = r["uuid"].asString(); });
  settle();
  EXPECT_EQ(first, second);
  // Overwrites the stored identifier with text that is not a UUID. The host must not hand it out:
  // it logs the damage and answers with a new identifier of the right length.
  std::ofstream(dir_.file("device_id")) << "../../etc\n";
  Dispather::getUUID([&](const Json::Value& r) { second = r["uuid"].asString(); });
  settle();
  EXPECT_NE(first, second);
  EXPECT_EQ(second.size(), 36u);
  EXPECT_TRUE(log_.contains("damaged"));
}

TEST_F(DesktopHostTest, SandboxStoreCompletesThePurchase) {
  // The order is signed by the local backend (scripts/backend start); its log is accepted here.
  const char* url = std::getenv("MZO_BACKEND_URL");
  kPARSE_SERVER = url && *url ? url : MZO_BACKEND_URL;
  {
    const char* src = std::getenv("MZO_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/assets/plugins.json");
    Json::Value plugins;
    in >> plugins;
    kPARSE_APPID = plugins["parse"]["pid"].asString();
  }
  mzo::testing::ScopedRecordingBackend backend;
  auto* dc = DataCenter::sharedCenter();
  dc->gems = 0;
  std::string sku = kAPP_PACKAGE + ".bt002";
  std::string replied;
  Dispather::buy(sku, [&](const Json::Value& r) { replied = r["sku"].asString(); });
  settle();
  EXPECT_EQ(replied, sku);
  EXPECT_EQ(dc->gems, 55);
  Json::Value empty(Json::objectValue);
  Dispather::send("buy", empty, [&](const Json::Value&) { replied = "unexpected"; });
  settle();
  EXPECT_EQ(replied, sku);
  EXPECT_TRUE(log_.contains("without a product identifier"));
  dc->gems = 0;
}

TEST_F(DesktopHostTest, AdvertisingHasNothingToShowAndSocialIsUnavailable) {
  const std::pair<const char*, int> table[] = {{"showVGVideo", -1},          {"showUnityRVAD", -1},
                                               {"showAdMobRewardVideo", 1},  {"showCBVideo", 1},
                                               {"showAdMobFullscreenAd", 1}, {"showUnityFSAD", 1},
                                               {"showCBADs", 1},             {"showCBMore", 1},
                                               {"fbShare", 1},               {"fbInvite", 1},
                                               {"fbConnect4LC", 1}};
  std::map<std::string, int> got;
  for (const auto& [name, status] : table) {
    // The name is copied into the lambda because the reply arrives in settle(), after this pass of
    // the loop has ended.
    std::string n = name;
    Dispather::send(n, Json::Value(), [&got, n](const Json::Value& r) { got[n] = r["status"].asInt(); });
  }
  settle();
  for (const auto& [name, status] : table) {
    // Checked before got[name] is read, since operator[] on a missing key would insert 0 and hide
    // the absent reply.
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_EQ(got[name], status) << name;
  }
}

TEST_F(DesktopHostTest, SequencedRepliesCarryTheirNumber) {
  int calls = 0;
  // The last argument asks for a sequence number, which comes back as text. The comparison adds 1
  // only for a reply carrying "1", so a missing or wrong number leaves the count at 0.
  Dispather::send("fbInvite", Json::Value(), [&](const Json::Value& r) { calls += r["seq"].asString() == "1"; }, true);
  settle();
  EXPECT_EQ(calls, 1);
}

TEST_F(DesktopHostTest, AnalyticsEventsAreAppendedAsJsonLines) {
  Dispather::event("totalspin");
  Dispather::event("megawin");
  // An event without an eventId is logged but not appended, so the file holds just the two lines
  // before it, in the order sent.
  Dispather::send("umeng_on_event", Json::Value(Json::objectValue));
  settle();
  std::ifstream in(dir_.file("analytics.jsonl"));
  std::string line;
  std::vector<std::string> ids;
  while (std::getline(in, line)) ids.push_back(Dispather::parse(line)["eventId"].asString());
  EXPECT_EQ(ids, (std::vector<std::string>{"totalspin", "megawin"}));
  EXPECT_TRUE(log_.contains("analytics event without an identifier"));
}

TEST_F(DesktopHostTest, OnlyWebAddressesAreOpened) {
  // Only http and https are accepted, in either letter case, and something must follow the
  // slashes. Blanks and line breaks refuse the whole address, so the text after a newline never
  // reaches the browser.
  const std::pair<const char*, bool> table[] = {{"https://example.org/promo", true},
                                                {"HTTP://example.org", true},
                                                {"file:///etc/passwd", false},
                                                {"javascript:alert(1)", false},
                                                {"https://a b", false},
                                                {"--help", false},
                                                {"https://", false},
                                                {"https://x\n;rm -rf /", false}};
  for (const auto& [url, ok] : table) {
    EXPECT_EQ(DesktopHost::isWebAddress(url), ok) << url;
    Json::Value p(Json::objectValue);
    p["url"] = url;
    Dispather::send("openURL", p);
  }
  Json::Value p(Json::objectValue);
  // A url that is not a string is dropped like the refused addresses, so the final list holds only
  // the two accepted ones.
  p["url"] = 5;
  Dispather::send("openURL", p);
  settle();
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.org/promo", "HTTP://example.org"}));
  // Called directly, without the openURL message in front, launchBrowser() still refuses a file
  // address.
  EXPECT_FALSE(DesktopHost::launchBrowser("file:///etc/passwd"));
}

TEST_F(DesktopHostTest, EverythingElseIsLogged) {
  Dispather::review();
  Dispather::send("showAdMobBanner", Json::Value());
  settle();
  EXPECT_TRUE(log_.contains("review received"));
  EXPECT_TRUE(log_.contains("showAdMobBanner"));
}

class DesktopCommands : public mzo::testing::DataSettingsTest {};

TEST_F(DesktopCommands, SetListAndFlushSettings) {
  Json::Value r;
  struct Case { const char* json; bool ok; };
  // The value must match the declared type exactly: "3" is text, not an int, and 1 is not a bool.
  // 4294967296 is 2^32 and does not fit a 32-bit setting. An empty key and the unknown type
  // "double" are refused as well.
  const Case cases[] = {{R"({"cmd":"set","key":"music_on","type":"bool","value":false})", true},
                        {R"({"cmd":"set","key":"gameid","type":"int","value":3})", true},
                        {R"({"cmd":"set","key":"plpx","type":"float","value":12.5})", true},
                        {R"({"cmd":"set","key":"chips","type":"string","value":"900"})", true},
                        {R"({"cmd":"set","key":"gameid","type":"int","value":"3"})", false},
                        {R"({"cmd":"set","key":"gameid","type":"int","value":4294967296})", false},
                        {R"({"cmd":"set","key":"","type":"int","value":1})", false},
                        {R"({"cmd":"set","key":"x","type":"double","value":1})", false},
                        {R"({"cmd":"set","key":"x","type":"bool","value":1})", false}};
  for (const auto& c : cases) {
    // The return value tells whether the command is known at all, and "ok" in the reply tells
    // whether it worked. A refused set therefore still returns true, while the unknown "spin" at
    // the end returns false.
    ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(c.json), r)) << c.json;
    EXPECT_EQ(r["ok"].asBool(), c.ok) << c.json;
    if (!c.ok) {
      EXPECT_FALSE(r["error"].asString().empty());
    }
  }
  // set leaves its changes pending; it takes the separate flush command to write them.
  EXPECT_TRUE(store().hasPendingChanges());
  ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"flush"})"), r));
  EXPECT_TRUE(r["ok"].asBool());
  EXPECT_FALSE(store().hasPendingChanges());
  ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"settings"})"), r));
  std::map<std::string, std::pair<std::string, std::string>> seen;
  // The settings reply gives every value as text beside its type, so false is compared as "false"
  // and 3 as "3".
  for (const auto& e : r["settings"]) seen[e["key"].asString()] = {e["type"].asString(), e["value"].asString()};
  EXPECT_EQ(seen["music_on"], (std::pair<std::string, std::string>{"bool", "false"}));
  EXPECT_EQ(seen["gameid"], (std::pair<std::string, std::string>{"int", "3"}));
  EXPECT_EQ(seen["plpx"].first, "float");
  EXPECT_EQ(seen["chips"], (std::pair<std::string, std::string>{"string", "900"}));
  EXPECT_FALSE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"spin"})"), r));
}

TEST_F(DesktopCommands, HostMessageArrivesFromAnotherThread) {
  std::thread::id preThread;
  // A handler in PRE_CALLBACKS runs at once on the thread that delivers the message, while one
  // added with set() waits for the game thread. The test records the thread of the first and needs
  // pump() before it can see the second.
  Dispather::PRE_CALLBACKS.set("t_cmd", [&](const Json::Value&) { preThread = std::this_thread::get_id(); });
  std::string got;
  Dispather::set("t_cmd", [&](const Json::Value& p) { got = p["v"].asString(); });
  Json::Value r;
  ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"host","name":"t_cmd","params":{"v":"x"}})"), r));
  EXPECT_TRUE(r["ok"].asBool());
  EXPECT_NE(preThread, std::this_thread::get_id());
  pump();
  EXPECT_EQ(got, "x");
  // Parameters must be an object, so an array is refused; the next command is refused because it
  // has no name.
  ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"host","name":"t_cmd","params":[1]})"), r));
  EXPECT_FALSE(r["ok"].asBool());
  ASSERT_TRUE(desktop::handleDesktopCommand(Dispather::parse(R"({"cmd":"host"})"), r));
  EXPECT_FALSE(r["ok"].asBool());
  // The handler captures the local preThread by reference and the table is shared, so it must be
  // removed before this test returns.
  Dispather::PRE_CALLBACKS.erase("t_cmd");
}

TEST_F(DesktopCommands, RegisteredWithTheAutomationShell) {
  // This fixture installs no host of its own, so the test creates one and, at the end, stops it
  // before clearing the channel.
  auto host = DesktopHost::install();
  desktop::registerAutomation();
  engine::AutomationShell shell;
  Json::Value r = shell.executeLine(R"({"cmd":"set","key":"sti","type":"int","value":4})", 1);
  EXPECT_TRUE(r["ok"].asBool()) << r.toStyledString();
  r = shell.executeLine(R"({"cmd":"flush"})", 2);
  EXPECT_TRUE(r["ok"].asBool());
  EXPECT_EQ(store().getInt("sti", 0), 4);
  r = shell.executeLine(R"({"cmd":"settings"})", 3);
  ASSERT_TRUE(r["settings"].isArray());
  // sti is the first entry because it is the only setting stored so far.
  EXPECT_EQ(r["settings"][0]["key"].asString(), "sti");
  // Without a "value" the command is refused through the shell too.
  r = shell.executeLine(R"({"cmd":"set","key":"sti","type":"int"})", 4);
  EXPECT_FALSE(r["ok"].asBool());
  host->stop();
  Dispather::setHostChannel(nullptr);
}

}  // namespace
