/*
 * Drives CCSpriteX against a local HTTP server, a cache folder on disk and the settings store. A
 * fetch first looks for a store entry under the file name; a fresh one with its file present is
 * reported at once, otherwise the picture is downloaded on a worker. The result comes back through
 * a queue that runs with the frames, so the tests run frames until the callback or the cached file
 * appears. The real picture loader is installed where scale or size depends on decoding.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <sstream>

#include "platform/media/media.h"
#include "support/hostile_pictures.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/ui_fixture.h"
#include "ui/sprite_x.h"

using namespace engine;

namespace mzo::testing {
namespace {

class SpriteXTest : public UiTest {
 protected:
  Scene* scene_ = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
    picture("avatar_placeholder.png", 100, 100);
    Util::prepareDownloader();
  }
  void TearDown() override {
    Util::prepareDownloader();  // no download of this test outlives it, nor its connection
    if (mediaInstalled_) engine::media::uninstall();
    UiTest::TearDown();
  }
  // The media layer's real picture loader (SDL2_image), headless.
  void useMediaLoader() {
    engine::media::MediaOptions options;
    options.headless = true;
    options.audio = false;
    engine::media::install(options);
    mediaInstalled_ = true;
  }
  // Set by useMediaLoader, so that TearDown uninstalls the media layer only for tests that
  // installed it.
  bool mediaInstalled_ = false;
  // Outlives TearDown, so the server is not left waiting on an idle keep-alive connection.
  HttpTestServer& server() {
    // Created on first use, so tests without network traffic start no server. Later calls return
    // the same one, which lets hit counts add up over a whole test.
    if (!server_) server_ = std::make_unique<HttpTestServer>();
    return *server_;
  }
  std::unique_ptr<HttpTestServer> server_;
  CCSpriteX* make(const std::string& url, const std::string& file, bool useCache = true) {
    CCSpriteX* s = CCSpriteX::create("avatar_placeholder.png", url, file, false, useCache);
    // The scene keeps the sprite alive beyond the current frame, so tests can hold the raw
    // pointer. A null from create is handed back for the test to assert on.
    if (s) scene_->addChild(s);
    return s;
  }
  void writeCacheFile(const std::string& name, const std::string& bytes) {
    // Writes the file alone, without a store entry; tests add the entry themselves. The temporary
    // stream closes at the end of the statement, so the bytes are on disk before the next line
    // runs.
    std::ofstream(CCSpriteX::downloadFolder() + name, std::ios::binary) << bytes;
  }
  // Frames until pred holds (downloads finish on a worker and come back through the queue).
  bool runUntil(const std::function<bool()>& pred) {
    // The frame comes before the question because a finished download is delivered by a frame;
    // asking alone would never see it.
    return pumpUntil([&] {
      frame();
      return pred();
    });
  }
};

TEST_F(SpriteXTest, CreationShowsThePlaceholderAndPreparesTheCacheFolder) {
  // No fetch follows, so everything checked here is the work of creation: placeholder, folder and
  // search path.
  CCSpriteX* s = make("http://127.0.0.1:1/x.png", "x.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getPictureName(), "avatar_placeholder.png");
  EXPECT_EQ(s->getDownloadFolder(), dir_.str() + "caches/");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.str() + "caches"));
  const auto& paths = FileUtils::shared().getSearchPaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), s->getDownloadFolder()), 1);
  make("http://127.0.0.1:1/y.png", "y.png");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), s->getDownloadFolder()), 1) << "added once";
}

TEST_F(SpriteXTest, CacheEntryIsFreshForExactlyThreeDays) {
  CCSpriteX* s = make("", "pic.png");
  // The file has to exist, because an entry whose file is gone counts as not cached whatever its
  // stamp.
  writeCacheFile("pic.png", uiMakePng(4, 4));
  const int64_t t = now();
  s->_cache("pic.png", "pic.png");
  Json::Value entry;
  std::istringstream text(store().getString("pic.png", ""));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &entry, nullptr));
  EXPECT_EQ(entry["path"].asString(), "pic.png");
  EXPECT_EQ(entry["ts"].asString(), Util::int2Str(t));
  EXPECT_EQ(store().getString("pic.png", "").find('\n'), std::string::npos) << "one compact line";

  std::string path;
  // Three days are 3 * 24 * 3600 = 259200 seconds. An age of exactly that is still fresh; one
  // second more is stale.
  setNow(t + 259200);
  EXPECT_TRUE(s->_isCached("pic.png", path));
  EXPECT_EQ(path, "pic.png");
  setNow(t + 259201);
  // The successful call above filled path. Clearing it lets the next check show that a miss writes
  // nothing to it.
  path.clear();
  EXPECT_FALSE(s->_isCached("pic.png", path));
  EXPECT_EQ(path, "");
  // The default "x" tells an emptied entry from a removed one: a key that is not in the store
  // would give "x" here.
  EXPECT_EQ(store().getString("pic.png", "x"), "") << "a stale entry is emptied";
}

TEST_F(SpriteXTest, AnEntryStampedAtTheEndOfTimeIsFreshAndOneAtItsStartIsStale) {
  CCSpriteX* s = make("", "edge.png");
  writeCacheFile("edge.png", uiMakePng(4, 4));
  std::string path;
  // The largest 64-bit stamp lies far in the future, so its age is negative and within the limit.
  // For the smallest one, a plain now minus ts would exceed the 64-bit range; it must still come
  // out as very old and not wrap round to fresh.
  store().setString("edge.png", R"({"path":"edge.png","ts":"9223372036854775807"})");
  EXPECT_TRUE(s->_isCached("edge.png", path));
  EXPECT_EQ(path, "edge.png");
  store().setString("edge.png", R"({"path":"edge.png","ts":"-9223372036854775808"})");
  EXPECT_FALSE(s->_isCached("edge.png", path));
  EXPECT_EQ(store().getString("edge.png", "x"), "");
}

TEST_F(SpriteXTest, EntryWhoseFileIsGoneIsEmptiedAndOneThatIsNotJsonIsLeftAlone) {
  CCSpriteX* s = make("", "gone.png");
  // _cache stamps the entry without looking for the file, and none was written here, so the miss
  // below comes from the file check.
  s->_cache("gone.png", "gone.png");
  std::string path;
  EXPECT_FALSE(s->_isCached("gone.png", path));
  EXPECT_EQ(store().getString("gone.png", "x"), "");

  // Text that does not parse is a miss too, but unlike a stale entry it stays in the store
  // unchanged.
  store().setString("junk.png", "{not json");
  EXPECT_FALSE(s->_isCached("junk.png", path));
  EXPECT_EQ(store().getString("junk.png", ""), "{not json");
  EXPECT_FALSE(s->_isCached("never.png", path));
}

TEST_F(SpriteXTest, RemotePictureFitsIntoThePlaceholderBoxAndIsCached) {
  HttpTestServer& server = this->server();
  server.setFile("wide.png", uiMakePng(200, 100));
  useMediaLoader();
  CCSpriteX* s = make(server.url("/files/wide.png"), "wide.png");
  std::vector<std::pair<std::string, bool>> done;
  s->fecth([&](const std::string& name, bool ok) { done.emplace_back(name, ok); });
  ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
  EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{"wide.png", true}}));
  frames(2);
  // The placeholder box is 100 x 100 and the picture 200 x 100, so the smaller ratio, 100 / 200 =
  // 0.5, becomes the scale. The content size stays that of the picture; the fit is done by scale
  // alone.
  EXPECT_FLOAT_EQ(s->getScale(), 0.5f);
  EXPECT_EQ(s->getContentSize(), (Size{200, 100}));
  EXPECT_EQ(s->getPictureName(), "wide.png");
  EXPECT_TRUE(std::filesystem::exists(dir_.str() + "caches/wide.png"));
  std::string path;
  EXPECT_TRUE(s->_isCached("wide.png", path));

  // A second picture of the same name comes from the cache: no request, success at once.
  CCSpriteX* again = make(server.url("/files/wide.png"), "wide.png");
  // No frame runs between the fetch and the check, so on a cache hit the callback must be called
  // from within fecth itself.
  bool cached = false;
  again->fecth([&](const std::string&, bool ok) { cached = ok; });
  EXPECT_TRUE(cached);
  frames(2);
  EXPECT_FLOAT_EQ(again->getScale(), 0.5f);
  EXPECT_EQ(server.hitCount("/files/wide.png"), 1u);
}

TEST_F(SpriteXTest, AStaleEntryIsDownloadedAgainAndStampedAnew) {
  HttpTestServer& server = this->server();
  // A height of 400 in a box of 100 gives 100 / 400 = 0.25, a scale the square file already in the
  // folder could not produce.
  server.setFile("old.png", uiMakePng(100, 400));
  useMediaLoader();
  writeCacheFile("old.png", uiMakePng(4, 4));
  // One second past the three-day limit, with the file in place, so age is the sole reason for the
  // new download.
  const int64_t written = now() - 259201;
  store().setString("old.png", R"({"path":"old.png","ts":")" + Util::int2Str(written) + R"("})");
  CCSpriteX* s = make(server.url("/files/old.png"), "old.png");
  int done = 0;
  // Adds one for a success and nothing for a failure, so the wait below cannot be ended by a
  // failed download.
  s->fecth([&](const std::string&, bool ok) { done += ok; });
  ASSERT_TRUE(runUntil([&] { return done == 1; }));
  frames(2);
  EXPECT_EQ(server.hitCount("/files/old.png"), 1u);
  EXPECT_FLOAT_EQ(s->getScale(), 0.25f) << "the fresh download, not the old 4 × 4 file";
  std::string path;
  EXPECT_TRUE(s->_isCached("old.png", path));
  EXPECT_NE(store().getString("old.png", "").find(Util::int2Str(now())), std::string::npos);
}

TEST_F(SpriteXTest, FailedDownloadKeepsThePlaceholderAndWritesNoEntry) {
  HttpTestServer& server = this->server();
  useMediaLoader();
  // The server was given no file of this name, so the request itself fails and the callback gets
  // false.
  CCSpriteX* s = make(server.url("/files/missing.png"), "missing.png");
  std::vector<bool> done;
  s->fecth([&](const std::string&, bool ok) { done.push_back(ok); });
  ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
  EXPECT_EQ(done, std::vector<bool>{false});
  frames(2);
  EXPECT_EQ(s->getPictureName(), "avatar_placeholder.png");
  EXPECT_EQ(s->getScale(), 1.0f);
  EXPECT_EQ(store().getString("missing.png", ""), "");
}

// Downloaded pictures are taken only as PNG or JPEG (by their leading bytes): anything else,
// however it is named, is dropped before a decoder sees it and never cached.
TEST_F(SpriteXTest, ADownloadThatIsNoPictureChangesNothingButReportsSuccess) {
  HttpTestServer& server = this->server();
  const std::pair<const char*, std::string> downloads[] = {
      {"html.png", "<html>not a picture</html>"}, {"huge.svg", kHugeSvg}, {"huge-gif.png", kHugeGif}};
  useMediaLoader();
  for (const auto& [name, bytes] : downloads) {
    SCOPED_TRACE(name);
    server.setFile(name, bytes);
    // Created anew for each download, so every one of them has to log its own rejection.
    LogCapture logs;
    CCSpriteX* s = make(server.url(std::string("/files/") + name), name);
    std::vector<bool> done;
    s->fecth([&](const std::string&, bool ok) { done.push_back(ok); });
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    frames(2);
    // The flag tells that the transfer worked, not that a picture is shown. A caller that needs to
    // know must look at the sprite.
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(s->getPictureName(), "avatar_placeholder.png");
    EXPECT_EQ(s->getScale(), 1.0f);
    EXPECT_EQ(s->getContentSize(), (Size{100, 100}));
    EXPECT_EQ(store().getString(name, ""), "");
    EXPECT_FALSE(std::filesystem::exists(CCSpriteX::downloadFolder() + name));
    EXPECT_TRUE(logs.contains("neither PNG nor JPEG"));
  }
}

// Cache entries share the settings store: a picture named like a settings key would
// overwrite that setting, so such names are refused and the setting stays.
TEST_F(SpriteXTest, PictureNamesThatAreSettingsKeysAreRefused) {
  HttpTestServer& server = this->server();
  server.setFile("x.png", uiMakePng(10, 10));
  for (std::string key : {"plugins.json", "sessionToken", "tasks3.json", "t12", "music_on"}) {
    SCOPED_TRACE(key);
    // A known value under the key, so that any write by the sprite would show up in the check
    // further down.
    store().setString(key, "precious");
    LogCapture logs;
    CCSpriteX* s = make(server.url("/files/x.png"), key);
    ASSERT_NE(s, nullptr);
    // The refusal happens at creation: the sprite exists but has an empty file name, and with that
    // fecth neither sends a request nor calls back.
    EXPECT_EQ(s->getFileName(), "");
    int calls = 0;
    s->fecth([&](const std::string&, bool) { ++calls; });
    // Gives a request that was wrongly sent some frames to come back before the counters are read.
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(store().getString(key, ""), "precious");
    EXPECT_TRUE(logs.contains("settings key"));
  }
  EXPECT_EQ(server.hitCount("/files/x.png"), 0u);
  // Names that merely look alike are pictures like any other.
  EXPECT_EQ(make(server.url("/files/x.png"), "t12.png")->getFileName(), "t12.png");
}

// A stored entry is read back as untrusted: a path that leaves the cache folder is no entry.
TEST_F(SpriteXTest, AStoredEntryWithAnEscapingPathIsNoEntry) {
  writeCacheFile("ok.png", uiMakePng(4, 4));
  CCSpriteX* s = make("", "ok.png");
  LogCapture logs;
  for (const char* stored : {"../settings.sqlite", "/etc/passwd", "sub/ok.png"}) {
    // The stamp is current, so age cannot be what gets the entry rejected. A rejected path is not
    // copied to the caller, and the entry is emptied.
    store().setString("ok.png", std::string(R"({"path":")") + stored + R"(","ts":")" + Util::int2Str(now()) + R"("})");
    std::string path = "unchanged";
    EXPECT_FALSE(s->_isCached("ok.png", path)) << stored;
    EXPECT_EQ(path, "unchanged") << stored;
    EXPECT_EQ(store().getString("ok.png", "x"), "") << stored;
  }
  EXPECT_TRUE(logs.contains("unsafe name"));
}

TEST_F(SpriteXTest, WithoutTheCacheEveryFetchDownloads) {
  HttpTestServer& server = this->server();
  server.setFile("p.png", uiMakePng(50, 200));
  useMediaLoader();
  // 50 x 200 in the 100 x 100 box gives ratios of 2 and 0.5, and the smaller one wins below. With
  // the cache off, the second fetch ignores the first download, and no entry is stored either.
  CCSpriteX* s = make(server.url("/files/p.png"), "p.png", false);
  int done = 0;
  s->fecth([&](const std::string&, bool) { ++done; });
  ASSERT_TRUE(runUntil([&] { return done == 1; }));
  s->fecth([&](const std::string&, bool) { ++done; });
  ASSERT_TRUE(runUntil([&] { return done == 2; }));
  frames(2);
  EXPECT_FLOAT_EQ(s->getScale(), 0.5f);
  EXPECT_EQ(server.hitCount("/files/p.png"), 2u);
  EXPECT_EQ(store().getString("p.png", ""), "");
}

TEST_F(SpriteXTest, OnlyTheLastRegisteredOfTwoSameNamedPicturesIsTold) {
  HttpTestServer& server = this->server();
  server.setFile("same.png", uiMakePng(10, 10));
  CCSpriteX* first = make(server.url("/files/same.png"), "same.png", false);
  CCSpriteX* second = make(server.url("/files/same.png"), "same.png", false);
  int a = 0, b = 0;
  first->fecth([&](const std::string&, bool) { ++a; });
  second->fecth([&](const std::string&, bool) { ++b; });
  // Callbacks are registered by file name, so the second sprite takes the place of the first. Both
  // downloads still run, and both completions go to the later registration: b gets 2 and a stays
  // 0.
  ASSERT_TRUE(runUntil([&] { return b == 2; }));
  EXPECT_EQ(a, 0);
}

TEST_F(SpriteXTest, EmptyOrEscapingFileNameFetchesNothing) {
  HttpTestServer& server = this->server();
  server.setFile("x.png", uiMakePng(10, 10));
  int calls = 0;
  CCSpriteX* empty = make(server.url("/files/x.png"), "");
  empty->fecth([&](const std::string&, bool) { ++calls; });
  for (std::string bad : {"../escape.png", "/tmp/abs.png", "sub/dir.png"}) {
    // Creation does not fail for a name with a folder part; it gives a sprite whose file name is
    // empty, which then behaves like the one above.
    CCSpriteX* s = make(server.url("/files/x.png"), bad);
    ASSERT_NE(s, nullptr) << bad;
    EXPECT_EQ(s->getFileName(), "") << bad;
    s->fecth([&](const std::string&, bool) { ++calls; });
  }
  frames(30);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server.hitCount("/files/x.png"), 0u);
  // The cache folder lies directly under dir_, so this is where "../escape.png" would have ended
  // up.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "escape.png"));
}

TEST_F(SpriteXTest, LeavingTheSceneEmptiesTheRegistration) {
  HttpTestServer& server = this->server();
  server.setFile("late.png", uiMakePng(10, 10));
  CCSpriteX* s = make(server.url("/files/late.png"), "late.png");
  // Removal from the scene drops the scene's reference; this one keeps the node alive so that it
  // can be added again later.
  RefPtr<CCSpriteX> keep(s);
  int calls = 0;
  s->fecth([&](const std::string&, bool) { ++calls; });
  s->removeFromParent();
  // The callback is expected to stay silent, so the file in the cache folder is the sign that the
  // download ended. It is written even though the sprite has left the scene.
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(dir_.str() + "caches/late.png"); }));
  frames(10);
  // Coming back to the scene must not revive the registration that leaving it emptied.
  scene_->addChild(s);
  frames(10);
  EXPECT_EQ(calls, 0);
}

TEST_F(SpriteXTest, ANodeDestroyedBeforeItsDownloadEndsIsNotReached) {
  HttpTestServer& server = this->server();
  server.setFile("gone.png", uiMakePng(10, 10));
  {
    // Created directly and not through make, so no scene holds it and the next frame destroys it
    // with the download still under way.
    CCSpriteX* s = CCSpriteX::create("avatar_placeholder.png", server.url("/files/gone.png"), "gone.png", false, true);
    s->fecth([](const std::string&, bool) { ADD_FAILURE() << "reached a destroyed node"; });
  }
  frame();  // the pool lets the never-added node go
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(dir_.str() + "caches/gone.png"); }));
  // The file can appear before the queued completion has run; these frames let it run, which is
  // when a destroyed node would be reached.
  frames(5);
}

}  // namespace
}  // namespace mzo::testing
