/*
 * Exercises updates and downloads with events built by hand and with a local HTTP server. The
 * first group feeds update events to UtilData::onAssetsEvent and compares the callbacks they
 * cause; the retry count behind them belongs to the process, not to one updater. The second group
 * registers callbacks under an identifier, starts a download and pumps until they have run. It
 * goes on to the promotion configuration, which saves settings and then decides whether to fetch a
 * picture.
 */
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "config/setting_keys.h"
#include "data/util.h"
#include "platform/net/assets_manager.h"
#include "platform/storage/file_utils.h"
#include "support/data_settings_fixture.h"
#include "support/http_test_server.h"

namespace {

using Code = engine::AssetsEvent::Code;
using mzo::testing::HttpTestServer;
using mzo::testing::pumpUntil;

class UtilAssets : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    // Bring the process-wide retry count back to 0 the way the game would: one error 9.
    engine::AssetsManager idle("none.man", dir_.str());
    // These callbacks are empty, so the error 9 that ends the loop reaches nobody. From a count of
    // 3, two failures are needed: 4, then 0.
    UtilData::AssetsCallbacks quiet;
    while (UtilData::assetsRetryCount() != 0) UtilData::onAssetsEvent(idle, event(Code::UpdateFailed), quiet);
  }
  static engine::AssetsEvent event(Code code, const std::string& asset = "a.png", float percent = 0) {
    engine::AssetsEvent e;
    e.code = code;
    e.assetId = asset;
    e.percent = percent;
    return e;
  }
  // The callbacks write into calls_ of this fixture and so must not be called after it is gone.
  // Progress is cut to a whole number, which keeps the expected strings exact.
  UtilData::AssetsCallbacks recorder() {
    UtilData::AssetsCallbacks c;
    c.success = [this] { calls_.push_back("success"); };
    c.error = [this](int code) { calls_.push_back("error " + std::to_string(code)); };
    c.progress = [this](float p) { calls_.push_back("progress " + std::to_string(static_cast<int>(p))); };
    return c;
  }
  // Hands out the calls since the last use and clears them, so each comparison covers one event.
  std::string joined() {
    std::string out;
    for (const auto& c : calls_) out += (out.empty() ? "" : ",") + c;
    calls_.clear();
    return out;
  }
  std::vector<std::string> calls_;
};

TEST_F(UtilAssets, EventTable) {
  engine::AssetsManager updater("none.man", dir_.str());
  struct Case { engine::AssetsEvent e; const char* calls; };
  // Both manifest errors end as code 1, and a finished or needless update reports progress 100
  // before success. Progress of the manifest itself is dropped. UpdateFailed has no row because
  // its result depends on the retry count.
  const Case cases[] = {{event(Code::NoLocalManifest), "error 0"},
                        {event(Code::ManifestDownloadFailed), "error 1"},
                        {event(Code::ManifestParseFailed), "error 1"},
                        {event(Code::NewVersionFound), ""},
                        {event(Code::AssetUpdated), ""},
                        {event(Code::AlreadyUpToDate), "progress 100,success"},
                        {event(Code::UpdateFinished), "progress 100,success"},
                        {event(Code::UpdateProgression, "a.png", 40), "progress 40"},
                        {event(Code::UpdateProgression, engine::AssetsManager::kManifestId, 5), ""},
                        {event(Code::ErrorUpdating), "error 7"},
                        {event(Code::DecompressionError), "error 10"}};
  auto callbacks = recorder();
  for (const auto& c : cases) {
    UtilData::onAssetsEvent(updater, c.e, callbacks);
    EXPECT_EQ(joined(), c.calls) << engine::assetsEventCodeName(c.e.code);
  }
}

TEST_F(UtilAssets, FifthFailureReportsError9AndStartsTheCountAgain) {
  engine::AssetsManager updater("none.man", dir_.str());
  auto callbacks = recorder();
  // Each pair is the count after a failure and the calls it caused. Failures 1 to 4 are silent;
  // the fifth gives error 9 and sets the count to 0, so the sixth makes it 1 again.
  const std::pair<int, const char*> expected[] = {{1, ""}, {2, ""}, {3, ""}, {4, ""}, {0, "error 9"},
                                                  {1, ""}, {2, ""}, {3, ""}, {4, ""}, {0, "error 9"}};
  for (const auto& [count, calls] : expected) {
    UtilData::onAssetsEvent(updater, event(Code::UpdateFailed), callbacks);
    EXPECT_EQ(UtilData::assetsRetryCount(), count);
    EXPECT_EQ(joined(), calls);
  }
}

TEST_F(UtilAssets, RealUpdateRetriesTheFailedAssetFourTimes) {
  HttpTestServer server;
  engine::AssetsManifest local;
  local.version = "1";
  local.packageUrl = server.url("/files/pkg/");
  local.remoteManifestUrl = server.url("/files/remote.man");
  // The remote manifest starts as a copy of the local one, so both name the same server addresses.
  // The higher version, 2 against 1, and the listed asset give the updater something to fetch.
  engine::AssetsManifest remote = local;
  remote.version = "2";
  remote.assets["a.txt"] = engine::AssetsManifest::Asset{"a.txt", UtilData::md5Hex("good", 4), false};
  server.setFile("remote.man", remote.toJson());
  server.setFile("pkg/a.txt", "corrupt");  // never matches its digest
  mzo::testing::TempDir bundle;
  ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile(local.toJson(), bundle.file("mzo.hd.prj.man")));
  engine::FileUtils::shared().addSearchPath(bundle.str());
  std::vector<int> errors;
  bool succeeded = false;
  auto updater = UtilData::downAssets("mzo.hd.prj.man", [&] { succeeded = true; }, [&](int code) { errors.push_back(code); },
                                  {});
  ASSERT_TRUE(pumpUntil([&] { return std::find(errors.begin(), errors.end(), 9) != errors.end(); }));
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(server.hitCount("/files/pkg/a.txt"), 5u);  // the first try and four retries
  EXPECT_EQ(UtilData::assetsRetryCount(), 0);
}

class UtilDownloads : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    UtilData::prepareDownloader();
  }
  // A fresh downloader drops the kept-alive connection, so the server stops at once.
  void TearDown() override {
    UtilData::prepareDownloader();
    DataSettingsTest::TearDown();
  }
  HttpTestServer server_;
};

TEST_F(UtilDownloads, FailureReachesBothCallbacksOfItsIdentifier) {
  std::vector<std::string> calls;
  // Both kinds of callback can be set for one identifier. A failed download calls the data one
  // first, with no bytes, then the file one; to_string turns false into 0.
  UtilData::setDownDataCallback("x", [&](bool ok, const std::vector<uint8_t>& b) { calls.push_back("data " + std::to_string(ok) + " " + std::to_string(b.size())); });
  UtilData::setDownFileCallback("x", [&](bool ok, const std::string& id) { calls.push_back("file " + std::to_string(ok) + " " + id); });
  UtilData::downData(server_.url("/status/404"), "x");
  ASSERT_TRUE(pumpUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"data 0 0", "file 0 x"}));
  server_.setFile("d.bin", "12345");
  calls.clear();
  // Registering under x again replaces the data callback, so the five bytes show up as "new 5".
  // calls was cleared first because the wait needs a size of exactly 1.
  UtilData::setDownDataCallback("x", [&](bool ok, const std::vector<uint8_t>& b) { calls.push_back("new " + std::to_string(b.size())); });
  UtilData::downData(server_.url("/files/d.bin"), "x");
  ASSERT_TRUE(pumpUntil([&] { return calls.size() == 1; }));
  EXPECT_EQ(calls[0], "new 5");
}

TEST_F(UtilDownloads, PromotionConfigurationSavesMembersAndFetchesThePicture) {
  std::string picture = "\xff\xd8\xff" "promo picture bytes";  // JPEG by its leading bytes
  server_.setFile("prom_img.jpg", picture);
  Json::Value config;
  config["prom_rate"] = 100;
  config["prom_imgurl"] = server_.url("/files/prom_img.jpg");
  config["prom_imgmd5"] = UtilData::md5Hex(picture.data(), picture.size());
  config["prom_dsturl"] = "https://example.org/app";
  // Differs from the com.mzo.slots passed below; for our own package the picture would not be
  // fetched.
  config["prom_pkgid"] = "com.other.game";
  server_.setFile("prom_google.json", config.toStyledString());
  bool fetched = false;
  // Set before the configuration is requested, because handling the configuration starts the
  // picture download, with the file name as its identifier.
  UtilData::setDownFileCallback("prom_img.jpg", [&](bool ok, const std::string&) { fetched = ok; });
  UtilData::getPromotionConfig(server_.url("/files/"), "com.mzo.slots");
  ASSERT_TRUE(pumpUntil([&] { return fetched; }));
  EXPECT_EQ(store().getString(keys::promDsturl, ""), "https://example.org/app");
  EXPECT_TRUE(UtilData::promotionPictureIsCurrent());
  EXPECT_TRUE(UtilData::canShowPromotion());
  // A second configuration finds the picture current and downloads nothing.
  size_t hits = server_.hitCount("/files/prom_img.jpg");
  UtilData::applyPromotionConfig(config.toStyledString(), "com.mzo.slots");
  EXPECT_EQ(server_.hitCount("/files/prom_img.jpg"), hits);
}

// The picture is fetched only for another package, a rate above 0, an address, and no current
// copy; members left out of a configuration keep their earlier settings.
TEST_F(UtilDownloads, PictureFetchedOnlyWhenPromotableAndNotCurrent) {
  // The literal is split because f is a hexadecimal digit: joined, the last escape would take in
  // the f of "fresh" and read as \xfff.
  std::string picture = "\xff\xd8\xff" "fresh picture";
  server_.setFile("p.jpg", picture);
  const std::string md5 = UtilData::md5Hex(picture.data(), picture.size());
  struct Case {
    const char* what;
    Json::Value config;
    const char* onDisk;  // bytes of prom_img.jpg before, or nullptr for none
    bool fetches;
  };
  // Digest and package are the same in each case and would allow the fetch, so the cases differ
  // only by rate, address and the copy on disk.
  auto config = [&](int rate, const std::string& url) {
    Json::Value c(Json::objectValue);
    c["prom_rate"] = rate;
    c["prom_imgurl"] = url;
    c["prom_imgmd5"] = md5;
    c["prom_pkgid"] = "com.other.game";
    return c;
  };
  Json::Value rateLeftOut = config(0, server_.url("/files/p.jpg"));
  rateLeftOut.removeMember("prom_rate");  // the earlier rate (0, from the case before) stands
  // Order matters, as the rate stays in the store from case to case. Moved behind a case with rate
  // 40, "rate left out" would inherit 40 and fetch the picture.
  const Case cases[] = {{"rate 0", config(0, server_.url("/files/p.jpg")), nullptr, false},
                        {"rate left out", rateLeftOut, nullptr, false},
                        {"no address", config(40, ""), nullptr, false},
                        {"current copy", config(40, server_.url("/files/p.jpg")), "\xff\xd8\xff" "fresh picture", false},
                        {"stale copy", config(40, server_.url("/files/p.jpg")), "\xff\xd8\xff" "old picture", true},
                        {"no copy", config(40, server_.url("/files/p.jpg")), nullptr, true}};
  engine::FileUtils::shared().addSearchPath(dir_.str());
  for (const auto& c : cases) {
    // Without this, "no copy" would find the picture fetched for "stale copy" and download
    // nothing. Removing a file that is not there is no error.
    std::filesystem::remove(dir_.file("prom_img.jpg"));
    if (c.onDisk) {
      ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile(c.onDisk, dir_.file("prom_img.jpg")));
    }
    bool done = false;
    // Registered anew each time, as the earlier callback refers to a done that no longer exists.
    UtilData::setDownFileCallback("prom_img.jpg", [&](bool, const std::string&) { done = true; });
    size_t hits = server_.hitCount("/files/p.jpg");
    UtilData::applyPromotionConfig(c.config.toStyledString(), "com.mzo.slots");
    if (c.fetches) {
      ASSERT_TRUE(pumpUntil([&] { return done; })) << c.what;
      EXPECT_TRUE(UtilData::promotionPictureIsCurrent()) << c.what;
    } else {
      // A download that must not happen cannot be waited for. The pause gives a wrongly started
      // one time to finish, and pump() would then let it set done.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pump();
      EXPECT_FALSE(done) << c.what;
    }
    EXPECT_EQ(server_.hitCount("/files/p.jpg"), hits + (c.fetches ? 1 : 0)) << c.what;
  }
}

TEST_F(UtilDownloads, NoPictureForOurOwnPackage) {
  Json::Value config;
  config["prom_rate"] = 50;
  config["prom_imgurl"] = server_.url("/files/prom_img.jpg");
  // Rate and address would allow a fetch; the package equal to our own is what forbids it.
  config["prom_pkgid"] = "com.mzo.slots";
  UtilData::applyPromotionConfig(config.toStyledString(), "com.mzo.slots");
  // Text that is no JSON object is logged and changes nothing, so the rate 50 from the call before
  // is still stored.
  UtilData::applyPromotionConfig("{broken", "com.mzo.slots");
  EXPECT_TRUE(log_.contains("promotion: configuration is not a JSON object"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pump();
  EXPECT_EQ(server_.hitCount("/files/prom_img.jpg"), 0u);
  EXPECT_EQ(store().getInt(keys::promRate, 0), 50);
  EXPECT_FALSE(UtilData::canShowPromotion());
}

}  // namespace
