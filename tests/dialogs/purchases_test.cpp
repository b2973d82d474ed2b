// Purchases through the real desktop host: the sandbox store signs, the host verifies with the
// key of the plugins configuration and replies from its own thread, the ledger credits.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "desktop/host/desktop_commands.h"
#include "desktop/host/desktop_host.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "support/host_recording.h"
#include "support/ui_fixture.h"

namespace mzo::testing {
namespace {

// The public half of a key the sandbox does not sign with.
const char* kOtherKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAuF0tROGIkb1+lHIMKaHFMzXP2cIDyhy2n1FTdK9bB0kJOOjacvKlHabfLcwaohjIcRBfIO9t9nzE2anZ4zHX+laEj1uMTuIh7Wok/aVE+X+BuX7YqwJM0poP4GSvDowkkXcqDd8ESmQkQRblxMy4fvjxn3SlPrtm1XnWYWYspQGGO2WPvU6+AZ/pUd5D3V84iFkqYwYsWRsmvf/vd/gcm1CJsJB3cAR+6YhNgw//0G6DNk7CmwHIwRdMQxyPQ8DW5TWSFpbOCPuDiA8ACH8QeFHwfrR22c1mM3cjXR1MAeMjUguDfPrqoCm4ua/fOPvq2Iqc0IzetVYRk2+OE5dTRQIDAQAB";

class PurchaseTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The sandbox store's orders are signed by the local backend (scripts/backend start).
    const char* url = std::getenv("MZO_BACKEND_URL");
    kPARSE_SERVER = url && *url ? url : MZO_BACKEND_URL;
    kPARSE_APPID = appId();
    Dispather::clear();
    usePluginsKey(MZO_PURCHASE_PUBLIC_KEY);
    DesktopHost::Options options;
    options.writableDir = dir_.str() + "/";
    host_ = DesktopHost::install(options);
    ledger()->_read();
    ledger()->chips = 1000;
    ledger()->gems = 10;
    store().setInt(keys::storevideo, 0);
    scene_ = runScene();
  }
  void TearDown() override {
    host_->stop();
    Dispather::setHostChannel(nullptr);
    Dispather::setPluginsProvider({});
    Dispather::clear();
    UiTest::TearDown();
  }
  static void usePluginsKey(const std::string& key) {
    Dispather::setPluginsProvider([key] { return R"({"iap": {"android": {"lk": ")" + key + R"("}}})"; });
  }
  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  static std::string appId() {
    const char* src = std::getenv("MZO_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/assets/plugins.json");
    Json::Value plugins;
    in >> plugins;
    return plugins["parse"]["pid"].asString();
  }
  void settle() {
    desktop::settle(*host_);
    frames(2);
  }
  int calls(const char* name) const {
    int n = 0;
    for (const auto& c : backend_->calls()) n += c.name == name;
    return n;
  }
  Json::Value sandbox(const std::string& json) { return desktop::sandboxCommand(*host_, Dispather::parse(json)); }

  std::shared_ptr<DesktopHost> host_;
  ScopedRecordingBackend backend_;
  engine::Scene* scene_ = nullptr;
};

enum class Product { CoinRow0, GemRow5, BigSale };

// `chips` and `gems` are gains on top of 1000 and 10, `logs` the number of pf_log calls,
// `saleFlag` whether the big sale ends up marked as bought.
struct Case {
  const char* mode;
  Product product;
  int64_t chips, gems;
  int logs;  // "pf_log"
  bool saleFlag;
};

std::string label(const Case& c) {
  const char* p = c.product == Product::CoinRow0 ? "coin row 0" : c.product == Product::GemRow5 ? "gem row 5" : "big sale";
  return std::string(c.mode) + " × " + p;
}

// Buys each product under a sandbox mode and checks balance, log and sale flag together. "twice"
// gains the same as "complete", since the second delivery is recognised. "unknown-sku" is logged
// once but credits nothing; "cancel", "fail" and "bad-signature" do neither.
TEST_F(PurchaseTest, SandboxModesByProduct) {
  const Case cases[] = {
      {"complete", Product::CoinRow0, 33000, 0, 1, false},  {"complete", Product::GemRow5, 0, 1500, 1, false},
      {"complete", Product::BigSale, 100000, 0, 1, true},    {"cancel", Product::CoinRow0, 0, 0, 0, false},
      {"cancel", Product::BigSale, 0, 0, 0, false},          {"fail", Product::GemRow5, 0, 0, 0, false},
      {"unknown-sku", Product::CoinRow0, 0, 0, 1, false},    {"unknown-sku", Product::BigSale, 0, 0, 1, false},
      {"twice", Product::CoinRow0, 33000, 0, 1, false},      {"twice", Product::BigSale, 100000, 0, 1, true},
      {"bad-signature", Product::GemRow5, 0, 0, 0, false},   {"bad-signature", Product::BigSale, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    std::string what = label(c);
    // A "complete" case sets this flag, and without the reset the next big sale would start out as
    // bought.
    store().setBool(kAPP_PACKAGE + ".ss001", false);
    ASSERT_TRUE(sandbox(std::string(R"({"buy": ")") + c.mode + "\"}")["ok"].asBool()) << what;
    ledger()->chips = 1000;
    ledger()->gems = 10;
    int logs = calls("pf_log");
    // Holds either dialog by its common base, so isDismissing() can be asked after the branches
    // and after the dialog has left the scene.
    engine::RefPtr<DialogInterface> dialog;
    if (c.product == Product::BigSale) {
      BigSaleDialog* sale = BigSaleDialog::create();
      scene_->addChild(sale, 11);
      dialog = sale;
      frames(40);
      sale->buy();
    } else {
      StoreDialog* s = StoreDialog::create(c.product == Product::CoinRow0 ? 1 : 2);
      scene_->addChild(s, 11);
      dialog = s;
      frames(40);
      if (c.product == Product::CoinRow0) {
        // The coin page opens with .cp006 selected, so row 0 has to be chosen. The gem page
        // already has row 5, .bt006, which is why buyGems() needs no selection.
        s->selectCoins(0);
        s->buyCoins();
      } else {
        s->buyGems();
      }
    }
    settle();
    EXPECT_EQ(ledger()->chips, 1000 + c.chips) << what;
    EXPECT_EQ(ledger()->gems, 10 + c.gems) << what;
    EXPECT_EQ(calls("pf_log") - logs, c.logs) << what;
    EXPECT_EQ(store().getBool(kAPP_PACKAGE + ".ss001", false), c.saleFlag) << what;
    // The stored text is compared just for cases that credit, because the balances set at the top
    // of the loop are not saved by themselves.
    if (c.chips + c.gems > 0) {
      EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(1000 + c.chips)) << what;
      EXPECT_EQ(store().getString(keys::gems, ""), std::to_string(10 + c.gems)) << what;
    }
    // The big sale closes on its own purchase only; the store stays open.
    EXPECT_EQ(dialog->isDismissing(), c.product == Product::BigSale && c.saleFlag) << what;
    frames(10);
    // A bought big sale has taken itself out by now; the store and an unsold sale are still in the
    // scene and are removed for the next case.
    if (dialog->getParent()) dialog->removeFromParent();
  }
  EXPECT_TRUE(log_.contains("does not verify"));
  EXPECT_TRUE(log_.contains("was credited already"));
}

// Two orders are held, released, delivered again, and delivered once more after a relaunch. Only
// the release may change the balances.
TEST_F(PurchaseTest, HeldRepliesWaitForReleaseAndRedeliveryCreditsNothingTwice) {
  sandbox(R"({"buy": "hold"})");
  Dispather::buy(kAPP_PACKAGE + ".cp002", {});
  Dispather::buy(kAPP_PACKAGE + ".bt001", {});
  settle();
  EXPECT_EQ(ledger()->chips, 1000);
  EXPECT_TRUE(sandbox(R"({"buy": "release"})")["ok"].asBool());
  frames(2);
  // 1000 + 60000 for .cp002, and 10 + 20 gems for .bt001.
  EXPECT_EQ(ledger()->chips, 61000);
  EXPECT_EQ(ledger()->gems, 30);
  EXPECT_TRUE(sandbox(R"({"buy": "redeliver"})")["ok"].asBool());
  frames(2);
  EXPECT_EQ(ledger()->chips, 61000) << "every journaled order was credited already";
  EXPECT_EQ(ledger()->gems, 30);
  // The credited orders survive a relaunch with the balances.
  relaunchStore();
  // After the relaunch the list of credited orders comes from disk; had it been kept in memory
  // alone, this delivery would pay again.
  EXPECT_TRUE(sandbox(R"({"buy": "redeliver"})")["ok"].asBool());
  frames(2);
  EXPECT_EQ(ledger()->chips, 61000);
  std::ifstream journal(dir_.file("sandbox_store.jsonl"));
  std::string line;
  int lines = 0;
  while (std::getline(journal, line)) ++lines;
  // One journal line per purchase: neither the release nor the two redeliveries add to it.
  EXPECT_EQ(lines, 2);
}

// A well-formed key that does not match loads, and the signature check then fails. An empty key or
// one that is not base64 does not load at all. Both ways the balance stays at 1000.
TEST_F(PurchaseTest, AnotherKeyOrNoKeyCreditsNothing) {
  for (auto [key, usable] : {std::pair{std::string(kOtherKey), true}, std::pair{std::string(), false},
                             std::pair{std::string("!!not base64!!"), false}}) {
    usePluginsKey(key);
    EXPECT_EQ(host_->loadPurchaseKey(), usable) << key;
    Dispather::buy(kAPP_PACKAGE + ".cp001", {});
    settle();
    EXPECT_EQ(ledger()->chips, 1000) << key;
  }
  EXPECT_TRUE(log_.contains("no usable purchase key"));
  EXPECT_TRUE(log_.contains("does not verify")) << "a build with another key fails every sandbox purchase";
  // The right key is back, so the refusal below is due to the sku alone, which belongs to another
  // package.
  usePluginsKey(MZO_PURCHASE_PUBLIC_KEY);
  EXPECT_TRUE(host_->loadPurchaseKey());
  Dispather::buy("com.other.game.cp001", {});
  settle();
  EXPECT_EQ(ledger()->chips, 1000);
  EXPECT_TRUE(log_.contains("not in the catalogue"));
}

TEST_F(PurchaseTest, AHostInstalledBeforeStartUpReadsTheKeyWhenTheProviderArrives) {
  // SetUp already installed a host with a key, so it is stopped and the provider removed before a
  // new one starts without.
  host_->stop();
  Dispather::setPluginsProvider({});
  DesktopHost::Options options;
  options.writableDir = dir_.str() + "/";
  host_ = DesktopHost::install(options);
  EXPECT_FALSE(host_->hasPurchaseKey());
  Dispather::buy(kAPP_PACKAGE + ".cp001", {});
  settle();
  EXPECT_EQ(ledger()->chips, 1000);
  usePluginsKey(MZO_PURCHASE_PUBLIC_KEY);  // what start-up does before it seeds the generator
  // No call to loadPurchaseKey() is made here: the host has to pick up the key by itself once the
  // provider exists.
  EXPECT_TRUE(host_->hasPurchaseKey());
  Dispather::buy(kAPP_PACKAGE + ".cp001", {});
  settle();
  // 1000 + 33000 for the second purchase. The first, made without a key, is not made good later,
  // or this would be 67000.
  EXPECT_EQ(ledger()->chips, 34000);
}

TEST_F(PurchaseTest, AReplyBeforeLoadingIsCreditedOnceOnTheLoadedBalance) {
  store().setString(keys::chips, "5000");
  store().setString(keys::gems, "7");
  // Puts the ledger back to its unloaded state, with 5000 chips and 7 gems waiting in the store.
  ledger()->resetLoaded();
  ledger()->chips = 0;
  ledger()->gems = 0;
  sandbox(R"({"buy": "twice"})");
  int saves = calls("pf_save");
  Dispather::buy(kAPP_PACKAGE + ".cp001", {});
  settle();
  EXPECT_EQ(ledger()->chips, 0) << "held";
  // A save at this point would write the purchase over the 5000 chips that have not been read yet.
  EXPECT_EQ(calls("pf_save"), saves) << "no save of a balance of the purchase alone";
  EXPECT_EQ(store().getString(keys::chips, ""), "5000");
  ledger()->_read();
  // 5000 + 33000: the two held replies belong to one order and count once, or this would be 71000.
  EXPECT_EQ(ledger()->chips, 38000);
  EXPECT_EQ(ledger()->gems, 7);
  EXPECT_EQ(store().getString(keys::chips, ""), "38000");
}

TEST_F(PurchaseTest, BigSaleBoughtAfterTheDialogClosedIsStillMarked) {
  sandbox(R"({"buy": "hold"})");
  BigSaleDialog* sale = BigSaleDialog::create();
  scene_->addChild(sale, 11);
  frames(40);
  sale->buy();
  settle();
  sale->_dimiss();
  frames(10);
  // Together with the closed dialog this leaves no handler of the sale, so the credit and the flag
  // must come from the ledger's own handling of the reply.
  Dispather::clear();  // a scene change
  sandbox(R"({"buy": "release"})");
  frames(2);
  // 1000 + 100000 for the big sale.
  EXPECT_EQ(ledger()->chips, 101000);
  relaunchStore();
  EXPECT_TRUE(store().getBool(kAPP_PACKAGE + ".ss001", false)) << "flushed with the credit";
}

}  // namespace
}  // namespace mzo::testing
