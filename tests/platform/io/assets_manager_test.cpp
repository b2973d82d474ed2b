/*
 * Runs the asset updater against a local HTTP server, with temporary folders standing for the game
 * bundle and the writable storage. A test ships a manifest in the bundle, publishes another on the
 * server with its files, runs the manager to its final event, then checks the events, the requests
 * and what is on disk. The recurring rule is that an update is all or nothing: downloads are
 * staged, and the stored files and manifest change only when the whole set is good. Events arrive
 * through the shared game thread queue, so the test thread has to pump it.
 */
#include "platform/net/assets_manager.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/net/md5.h"
#include "platform/storage/file_utils.h"
#include "support/hostile_pictures.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using engine::AssetsEvent;
using engine::AssetsManager;
using engine::AssetsManifest;
using engine::FileUtils;
using Code = engine::AssetsEvent::Code;
using mzo::testing::HttpTestServer;
using mzo::testing::LogCapture;
using mzo::testing::pumpUntil;
using mzo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The shipped manifest in the bundle and the stored one in the storage folder share this name.
const char* kName = "mzo.hd.prj.man";

// A missing file reads as an empty string, so comparing with non-empty text also fails when the
// file is absent.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed by the end of this statement.
  std::ofstream(path, std::ios::binary) << text;
}

// A zip archive's bytes; stored entries (no compression) make byte surgery predictable.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool store = false) {
  TempDir dir;
  std::string path = dir.file("a.zip");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, data] : entries) {
    // The 0 tells libzip not to free the buffer. It only borrows the bytes, so the entries must
    // stay alive until zip_close, which reads them.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0) << name;
    if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The archive is written to disk only here, so it cannot be read back earlier.
  EXPECT_EQ(zip_close(z), 0);
  return readFile(path);
}

// Builds a manifest whose URLs point at the test server. The add calls return the builder so that
// they can be chained, and the finished manifest is taken from m.
struct ManifestBuilder {
  AssetsManifest m;
  ManifestBuilder(const HttpTestServer& server, std::string version) {
    m.version = std::move(version);
    // Ends in a slash because the asset path is appended to it as it stands.
    m.packageUrl = server.url("/files/pkg/");
    m.remoteManifestUrl = server.url("/files/remote.man");
  }
  ManifestBuilder& add(const std::string& path, const std::string& content, bool zip = false) {
    // The MD5 comes from the content given here, not from what the server holds, so a test can
    // serve different bytes to provoke a mismatch.
    m.assets[path] = AssetsManifest::Asset{path, engine::md5Hex(content), zip};
    return *this;
  }
  ManifestBuilder& addWithMd5(const std::string& path, const std::string& md5) {
    m.assets[path] = AssetsManifest::Asset{path, md5, false};
    return *this;
  }
};

class AssetsManagerTest : public ::testing::Test {
 protected:
  // FileUtils is shared by the whole process, so its settings are saved before the resource root
  // is pointed at the temporary bundle. The manager then finds the manifest written by ship() and
  // no real one.
  void SetUp() override {
    savedPaths_ = FileUtils::shared().getSearchPaths();
    savedRoot_ = FileUtils::shared().getResourceRoot();
    FileUtils::shared().setResourceRoot(bundle_.str());
    FileUtils::shared().setSearchPaths({});
  }
  void TearDown() override {
    FileUtils::shared().setSearchPaths(savedPaths_);
    FileUtils::shared().setResourceRoot(savedRoot_);
  }

  // The manifest shipped with the game.
  void ship(const AssetsManifest& m) { writeFile(bundle_.file(kName), m.toJson()); }
  // Puts the manifest where ManifestBuilder's remoteManifestUrl points.
  void publish(const AssetsManifest& m) { server_.setFile("remote.man", m.toJson()); }
  // Puts the file under ManifestBuilder's packageUrl. Tests that change packageUrl cannot use
  // this.
  void serve(const std::string& path, const std::string& content) { server_.setFile("pkg/" + path, content); }
  std::string stored(const std::string& path) const { return readFile(storage_.file(path)); }

  // Tells whether a code ends a run. Failures of single assets are not in the list, because other
  // assets go on and UpdateFailed follows. A new final code has to be added here, or run() would
  // wait for an end it does not recognise.
  static bool terminal(Code c) {
    return c == Code::NoLocalManifest || c == Code::ManifestDownloadFailed || c == Code::ManifestParseFailed ||
           c == Code::AlreadyUpToDate || c == Code::UpdateFinished || c == Code::UpdateFailed;
  }

  // Runs one update (or retry) to its terminal event and returns every event.
  std::vector<AssetsEvent> run(AssetsManager& manager, bool retry = false) {
    // Without this a retry would find the previous run's final event and stop waiting at once.
    events_.clear();
    manager.setEventCallback([this](const AssetsEvent& e) { events_.push_back(e); });
    retry ? manager.downloadFailedAssets() : manager.update();
    EXPECT_TRUE(pumpUntil([&] { return !events_.empty() && terminal(events_.back().code); }));
    // Nothing may follow the terminal event.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Delivers whatever was posted during the pause. A late event would then be the last one, and
    // the callers' checks on events.back() would fail.
    engine::GameThreadQueue::shared().drain();
    return events_;
  }

  // The ids come in order of arrival. Callers sort them when several assets are expected, since
  // parallel downloads may end in any order.
  static std::vector<std::string> ids(const std::vector<AssetsEvent>& events, Code code) {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.code == code) out.push_back(e.assetId);
    return out;
  }

  HttpTestServer server_;
  TempDir bundle_;
  TempDir storage_;
  // A member, so it is already capturing when the test body starts.
  LogCapture logs_;
  std::vector<AssetsEvent> events_;
  std::vector<std::string> savedPaths_;
  std::string savedRoot_;
};

}  // namespace


TEST(AssetsManifest, ParsesItsOwnFormatAndRefusesEscapingPaths) {
  const std::string good = R"({"version":"1.2","packageUrl":"http://h/p/","remoteManifestUrl":"https://h/m",
    "assets":{"hd/a.png":{"md5":"0123456789ABCDEF0123456789abcdef"},"pack.zip":{"md5":"0123456789abcdef0123456789abcdef","zip":true}}})";
  std::string error;
  auto m = AssetsManifest::parse(good, error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->version, "1.2");
  ASSERT_EQ(m->assets.size(), 2u);
  // The digest was given partly in capitals and comes back in lower case, so it can be compared as
  // text with a computed one.
  EXPECT_EQ(m->assets["hd/a.png"].md5, "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(m->assets["hd/a.png"].zip);
  EXPECT_TRUE(m->assets["pack.zip"].zip);
  auto again = AssetsManifest::parse(m->toJson(), error);
  ASSERT_TRUE(again);
  // Writing, parsing and writing again must give the same text, which covers all the fields
  // without comparing them one by one.
  EXPECT_EQ(again->toJson(), m->toJson());

  LogCapture quiet;
  const std::string md5 = R"("md5":"0123456789abcdef0123456789abcdef")";
  // A valid beginning that stops after a comma. Each case adds its own assets and the closing
  // braces, so the fault lies in the part it adds.
  const std::string head = R"({"version":"1","packageUrl":"http://h/","remoteManifestUrl":"http://h/m",)";
  // Covers text that is no JSON object, missing or mistyped fields, a package URL that is not
  // http, malformed digests, and names that could leave the storage folder or land in the staging
  // folder. Names such as "./a" and "a//b" are refused as well, since they are second spellings of
  // a plain path.
  const std::string bad[] = {
      "",
      "[1]",
      R"({"packageUrl":"http://h/","remoteManifestUrl":"http://h/m"})",
      R"({"version":"1","packageUrl":"file:///etc/","remoteManifestUrl":"http://h/m"})",
      head + R"("assets":{"../evil":{)" + md5 + "}}}",
      head + R"("assets":{"/etc/passwd":{)" + md5 + "}}}",
      head + R"("assets":{"a/../../b":{)" + md5 + "}}}",
      head + R"("assets":{".mzo-update/x":{)" + md5 + "}}}",
      head + R"("assets":{"a":{"md5":"xyz"}}})",
      head + R"("assets":{"a":{)" + md5 + R"(,"zip":"yes"}}})",
      head + R"("assets":[]})",
      "{not json",
      "\xff\xfe\x00garbage",
      R"({"version":1,"packageUrl":"http://h/","remoteManifestUrl":"http://h/m"})",
      R"({"version":1e999,"packageUrl":"http://h/","remoteManifestUrl":"http://h/m"})",
      R"({"version":"1","packageUrl":7,"remoteManifestUrl":"http://h/m"})",
      R"({"version":"1","packageUrl":"http://h/","remoteManifestUrl":["http://h/m"]})",
      R"({"version":"1","packageUrl":"http://h/","remoteManifestUrl":null})",
      head + R"("assets":"a"})",
      head + R"("assets":{"a":"0123456789abcdef0123456789abcdef"}}})",
      head + R"("assets":{"a":{"md5":123456789012345678901234567890123456789}}})",
      head + R"("assets":{"a":{)" + md5 + R"(,"zip":1}}})",
      head + R"("assets":{"a\\b":{)" + md5 + "}}}",
      head + R"("assets":{"C:\\x":{)" + md5 + "}}}",
      head + R"("assets":{"a\u0000b":{)" + md5 + "}}}",
      head + R"("assets":{"./a":{)" + md5 + "}}}",
      head + R"("assets":{"a//b":{)" + md5 + "}}}",
  };
  for (const auto& text : bad) {
    EXPECT_FALSE(AssetsManifest::parse(text, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

// The local copy is written with the JSON writer, which gives back only UTF-8: names that
// are not would come back changed (two of them as one), so the remote manifest is refused.
TEST(AssetsManifest, NamesAndVersionsThatAreNotUtf8AreRefused) {
  const std::string md5 = R"({"md5":"0123456789abcdef0123456789abcdef"})";
  // Puts the names in as raw bytes, not as JSON escapes, so the parser meets exactly the bytes
  // given. The third asset "c" is always there.
  auto manifest = [&](const std::string& version, const std::string& a, const std::string& b) {
    return R"({"version":")" + version + R"(","packageUrl":"http://h/","remoteManifestUrl":"http://h/m","assets":{")" + a +
           "\":" + md5 + ",\"" + b + "\":" + md5 + ",\"c\":" + md5 + "}}";
  };
  std::string error;
  // Valid sequences of two, three and four bytes must pass, in the version as well as in the
  // names.
  auto good = AssetsManifest::parse(manifest("1.\xc3\xa9", "h\xc3\xa9/\xe6\x97\xa5.png", "\xf0\x9f\x8e\xb0.txt"), error);
  ASSERT_TRUE(good) << error;
  auto again = AssetsManifest::parse(good->toJson(), error);
  ASSERT_TRUE(again) << error;
  // All three names survive the round trip; two that were changed into the same text would leave
  // fewer.
  EXPECT_EQ(again->assets.size(), 3u);
  EXPECT_EQ(again->version, good->version);

  LogCapture quiet;
  // C0 AF is a two-byte spelling of '/', which could slip past a check for separators. ED A0 80
  // encodes the surrogate D800, and E6 97 lacks the last byte of a three-byte character.
  const std::pair<const char*, std::string> bad[] = {
      {"stray bytes in names", manifest("1", "a\xff" "b", "a\xfe" "b")},
      {"overlong slash", manifest("1", "a\xc0\xaf" "b", "b")},
      {"surrogate", manifest("1", "a\xed\xa0\x80", "b")},
      {"cut short", manifest("1", "a\xe6\x97", "b")},
      {"version", manifest("1.\xff", "a", "b")},
  };
  for (const auto& [name, text] : bad) {
    EXPECT_FALSE(AssetsManifest::parse(text, error)) << name;
    // The message must name UTF-8, so a refusal for some other reason does not pass.
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << name << ": " << error;
  }
}

TEST(AssetsManifest, VersionsCompareByNumberedParts) {
  // The second parts are compared as numbers, 10 against 9. Compared as text, "1.9" would come out
  // newer.
  EXPECT_TRUE(engine::isVersionNewer("1.10", "1.9"));
  EXPECT_TRUE(engine::isVersionNewer("1.2.1", "1.2"));
  EXPECT_TRUE(engine::isVersionNewer("2", "1.99"));
  EXPECT_FALSE(engine::isVersionNewer("1.2", "1.2"));
  // A missing part counts as zero, so neither version is newer.
  EXPECT_FALSE(engine::isVersionNewer("1.2", "1.2.0"));
  EXPECT_FALSE(engine::isVersionNewer("1.9", "1.10"));
  // With equal numbers, the text after them decides.
  EXPECT_TRUE(engine::isVersionNewer("1.0b", "1.0a"));
  // Numbers past any machine integer still compare by value.
  EXPECT_TRUE(engine::isVersionNewer("1.100000000000000000000", "1.99999999999999999999"));
  // These are 2^64 + 1 and 2^64. A conversion that stopped at the largest 64-bit value would find
  // them equal.
  EXPECT_TRUE(engine::isVersionNewer("18446744073709551617", "18446744073709551616"));
  EXPECT_FALSE(engine::isVersionNewer("18446744073709551616", "18446744073709551617"));
  // Eleven digits beat ten, although 9 is greater than 1 when comparing digit by digit.
  EXPECT_TRUE(engine::isVersionNewer("10000000000", "9999999999"));
  // Leading zeros carry no weight, so the two are equal whichever way they are asked.
  EXPECT_FALSE(engine::isVersionNewer("007", "7"));
  EXPECT_FALSE(engine::isVersionNewer("7", "007"));
}

TEST_F(AssetsManagerTest, WithoutAnyManifestItSaysSo) {
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  // The failure is the only event: with no manifest there is no remote URL to try.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, Code::NoLocalManifest);
  EXPECT_EQ(manager.state(), AssetsManager::State::Failed);
}

TEST_F(AssetsManagerTest, ManifestFailuresLeaveEverythingAsItWas) {
  auto local = ManifestBuilder(server_, "1").add("a.txt", "old").m;
  ship(local);
  struct Case {
    const char* name;
    // Run just before the manager starts, so each case sets what the server answers.
    std::function<void()> prepare;
    Code expected;
  };
  const Case cases[] = {
      {"missing remote", [&] { server_.removeFile("remote.man"); }, Code::ManifestDownloadFailed},
      {"junk remote", [&] { server_.setFile("remote.man", "{not json"); }, Code::ManifestParseFailed},
      {"escaping asset",
       [&] {
         auto evil = ManifestBuilder(server_, "2").m;
         std::string text = evil.toJson();
         // The builder's manifest has no assets, so the writer leaves an empty object here. The 13
         // characters replaced are the quoted key (8), " : " (3) and "{}" (2), so this depends on
         // the writer's spacing.
         text.replace(text.find("\"assets\" : {}"), 13,
                      R"("assets":{"../../outside.txt":{"md5":"0123456789abcdef0123456789abcdef"}})");
         server_.setFile("remote.man", text);
       },
       Code::ManifestParseFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // A new manager for each case, so no state is carried over from the failure before.
    AssetsManager manager(kName, storage_.str());
    auto events = run(manager);
    EXPECT_EQ(events.back().code, c.expected);
    EXPECT_EQ(events.back().assetId, AssetsManager::kManifestId);
    EXPECT_EQ(manager.state(), AssetsManager::State::Failed);
    // Not even a staging folder is left behind, and the next case starts from the same empty
    // storage.
    EXPECT_TRUE(fs::is_empty(storage_.path()));
  }
  // Two levels up from a staging folder inside storage is the folder that holds storage itself, so
  // that is where an escaped file would show.
  EXPECT_FALSE(fs::exists(storage_.path().parent_path() / "outside.txt"));
}

TEST_F(AssetsManagerTest, SameVersionIsUpToDate) {
  auto local = ManifestBuilder(server_, "1.0").add("a.txt", "one").m;
  ship(local);
  publish(local);
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::AlreadyUpToDate);
  EXPECT_EQ(manager.state(), AssetsManager::State::UpToDate);
  // The version alone decides: a.txt is not in the storage folder, yet it is not fetched.
  EXPECT_EQ(server_.hitCount("/files/pkg/a.txt"), 0u);
}

// Pictures in an update must be PNG or JPEG by their leading bytes.
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n", 8) + "b picture";

TEST_F(AssetsManagerTest, NewVersionIsStagedThenSwappedWithTheManifestLast) {
  // gone.txt is listed here but not in the new manifest, which makes it a file the update has to
  // delete.
  auto v1 = ManifestBuilder(server_, "1.9").add("a.txt", "old a").add("gone.txt", "bye").m;
  ship(v1);
  writeFile(storage_.file("a.txt"), "old a");
  writeFile(storage_.file("gone.txt"), "bye");
  // Has a nested folder, an entry of 5000 bytes and an empty directory, so unpacking must create
  // folders as well as files.
  const std::string zip = makeZip({{"fx/1.plist", "one"}, {"fx/sub/2.plist", std::string(5000, 'z')}, {"fx/empty/", ""}});
  // 1.10 is newer than 1.9 only when the parts are compared as numbers. The space in one name
  // cannot stand as it is in a request URL.
  auto v2 = ManifestBuilder(server_, "1.10")
                .add("a.txt", "new a")
                .add("hd/b c.png", kPicture)
                .add("fx.zip", zip, true)
                .m;
  publish(v2);
  serve("a.txt", "new a");
  serve("hd/b c.png", kPicture);
  serve("fx.zip", zip);

  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::UpdateFinished) << events.back().message;
  // Fetching the manifest may report progress first, but the first event of another kind must
  // announce the new version.
  auto firstNotProgress = std::find_if(events.begin(), events.end(), [](const AssetsEvent& e) { return e.code != Code::UpdateProgression; });
  EXPECT_EQ(firstNotProgress->code, Code::NewVersionFound);
  auto updated = ids(events, Code::AssetUpdated);
  std::sort(updated.begin(), updated.end());
  EXPECT_EQ(updated, (std::vector<std::string>{"a.txt", "fx.zip", "hd/b c.png"}));
  float lastPercent = 0;
  for (const auto& e : events) {
    // The manifest's own progress is left out, since only the progress of the assets has to rise
    // steadily.
    if (e.code != Code::UpdateProgression || e.assetId == AssetsManager::kManifestId) continue;
    EXPECT_GE(e.percent, lastPercent);
    EXPECT_LE(e.percent, 100.0f);
    lastPercent = e.percent;
  }
  EXPECT_EQ(lastPercent, 100.0f);

  EXPECT_EQ(stored("a.txt"), "new a");
  EXPECT_EQ(stored("hd/b c.png"), kPicture);
  EXPECT_EQ(stored("fx/1.plist"), "one");
  EXPECT_EQ(stored("fx/sub/2.plist"), std::string(5000, 'z'));
  // Only the contents of an archive are installed; the archive itself is not kept.
  EXPECT_FALSE(fs::exists(storage_.file("fx.zip")));
  EXPECT_FALSE(fs::exists(storage_.file("gone.txt")));
  // None of the working names may remain. A leftover ready marker would make the next update
  // resume a swap that is already done.
  EXPECT_FALSE(fs::exists(storage_.file(".mzo-update")));
  EXPECT_FALSE(fs::exists(storage_.file(".mzo-update-tmp")));
  EXPECT_FALSE(fs::exists(storage_.file(".mzo-update.ready")));
  std::string error;
  auto written = AssetsManifest::parse(stored(kName), error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->version, "1.10");
  EXPECT_EQ(manager.localManifest()->version, "1.10");
  EXPECT_EQ(manager.state(), AssetsManager::State::Updated);

  // The next launch reads the stored manifest and has nothing to do.
  AssetsManager next(kName, storage_.str());
  EXPECT_EQ(run(next).back().code, Code::AlreadyUpToDate);
  // Still the one request of the first run, so the second manager downloaded nothing.
  EXPECT_EQ(server_.hitCount("/files/pkg/a.txt"), 1u);
}

TEST_F(AssetsManagerTest, FailedAssetsLeaveTheOldOnesAndAreDownloadedAgainAlone) {
  auto v1 = ManifestBuilder(server_, "1").add("a.txt", "old a").add("b.txt", "old b").m;
  ship(v1);
  writeFile(storage_.file("a.txt"), "old a");
  writeFile(storage_.file("b.txt"), "old b");
  auto v2 = ManifestBuilder(server_, "2").add("a.txt", "new a").add("b.txt", "new b").m;
  publish(v2);
  serve("a.txt", "new a");
  serve("b.txt", "tampered b");  // does not match its MD5

  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  // One bad asset fails the whole update, though the other arrived intact.
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  EXPECT_EQ(ids(events, Code::ErrorUpdating), std::vector<std::string>{"b.txt"});
  // Reported once its download is good, not once it is installed: the storage folder still has the
  // old text, as checked below.
  EXPECT_EQ(ids(events, Code::AssetUpdated), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(manager.failedAssets(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(manager.state(), AssetsManager::State::FailedToUpdate);
  // Nothing moved: the old set is still whole and still what the manifest says.
  EXPECT_EQ(stored("a.txt"), "old a");
  EXPECT_EQ(stored("b.txt"), "old b");
  // With no stored manifest, a new launch would still start from the shipped version 1.
  EXPECT_FALSE(fs::exists(storage_.file(kName)));

  // Still broken: fails again, alone.
  events = run(manager, /*retry=*/true);
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  // a.txt was kept from the first run and is not requested again. b.txt has now been asked for
  // twice, once by the update and once by the retry.
  EXPECT_EQ(server_.hitCount("/files/pkg/a.txt"), 1u);
  EXPECT_EQ(server_.hitCount("/files/pkg/b.txt"), 2u);

  serve("b.txt", "new b");
  events = run(manager, /*retry=*/true);
  ASSERT_EQ(events.back().code, Code::UpdateFinished);
  // The retry reports only what it fetched itself, but the swap after it installs both files.
  EXPECT_EQ(ids(events, Code::AssetUpdated), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(server_.hitCount("/files/pkg/a.txt"), 1u);
  EXPECT_EQ(stored("a.txt"), "new a");
  EXPECT_EQ(stored("b.txt"), "new b");
  EXPECT_NE(stored(kName).find("\"2\""), std::string::npos);
}

TEST_F(AssetsManagerTest, BrokenTransfersAreErrorsOfTheirAsset) {
  auto v1 = ManifestBuilder(server_, "1").m;
  // The server root as package URL turns asset paths into the server's own routes, which answer
  // with faulty replies.
  v1.packageUrl = server_.url("/");
  ship(v1);
  auto v2 = v1;
  v2.version = "2";
  // Only has to be a well-formed digest, so that the manifest is accepted and the failure comes
  // from the transfer.
  const std::string anyMd5 = engine::md5Hex("whatever");
  for (const char* path : {"truncated", "close-mid-body", "status/500", "files/none"})
    v2.assets[path] = AssetsManifest::Asset{path, anyMd5, false};
  publish(v2);
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  auto errors = ids(events, Code::ErrorUpdating);
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"close-mid-body", "files/none", "status/500", "truncated"}));
  for (const auto& e : events)
    if (e.assetId == "status/500" && e.code == Code::ErrorUpdating) {
      // For an HTTP failure the event's error code is the status itself.
      EXPECT_EQ(e.errorCode, 500);
    }
  // A body that was cut short must not be left under the asset's real name.
  EXPECT_FALSE(fs::exists(storage_.file("truncated")));
  EXPECT_FALSE(fs::exists(storage_.file(kName)));
}

TEST_F(AssetsManagerTest, BadArchivesAreDecompressionErrorsAndNothingEscapes) {
  auto v1 = ManifestBuilder(server_, "1").m;
  ship(v1);
  std::string badCrc = makeZip({{"inner.txt", std::string(4000, 'q')}}, /*store=*/true);
  // Changes one byte 100 places into the run of q's, well inside the 4000. The entry is stored
  // uncompressed, so it still reads, but it no longer matches the CRC recorded for it.
  badCrc[badCrc.find("qqqq") + 100] = 'X';
  const std::pair<std::string, std::string> archives[] = {
      {"junk.zip", "PK\x03\x04 this is not an archive"},
      {"crc.zip", badCrc},
      {"slip.zip", makeZip({{"ok.txt", "fine"}, {"../../escaped.txt", "gotcha"}})},
      {"abs.zip", makeZip({{"/tmp/mzo-abs-escape.txt", "gotcha"}})},
  };
  auto v2 = ManifestBuilder(server_, "2").m;
  for (const auto& [name, bytes] : archives) {
    // The digest is taken from the damaged bytes, so the download check passes and the error has
    // to come from unpacking.
    v2.assets[name] = AssetsManifest::Asset{name, engine::md5Hex(bytes), true};
    serve(name, bytes);
  }
  publish(v2);
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  auto errors = ids(events, Code::DecompressionError);
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"abs.zip", "crc.zip", "junk.zip", "slip.zip"}));
  for (const auto& e : events) {
    if (e.code != Code::DecompressionError) continue;
    // slip.zip and abs.zip share the last reason, as both name a path outside the target folder.
    const char* why = e.assetId == "junk.zip" ? "cannot open" : e.assetId == "crc.zip" ? "CRC" : "would leave";
    EXPECT_NE(e.message.find(why), std::string::npos) << e.assetId << ": " << e.message;
  }
  EXPECT_FALSE(fs::exists(storage_.path().parent_path() / "escaped.txt"));
  // Both levels are checked because "../../" ends one level above storage when counted from a
  // folder inside it, and two levels above when counted from storage itself.
  EXPECT_FALSE(fs::exists(storage_.path().parent_path().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/mzo-abs-escape.txt"));
  // The good entry of a refused archive must not be installed either.
  EXPECT_FALSE(fs::exists(storage_.file("ok.txt")));
  EXPECT_FALSE(fs::exists(storage_.file("inner.txt")));
}

// Archives that inflate past the limit: one says so in its directory, the other claims a
// tiny size and inflates to much more.
TEST_F(AssetsManagerTest, ZipBombsStopAtTheUnpackLimit) {
  auto v1 = ManifestBuilder(server_, "1").m;
  ship(v1);
  // 4 MiB of zeros, four times the limit set below, which deflate shrinks to a few kilobytes.
  const std::string zeros(4 * 1024 * 1024, '\0');
  std::string honest = makeZip({{"zeros.bin", zeros}});
  std::string liar = honest;
  const uint32_t claimed = 1000;
  // Overwrites the four-byte size at the given offset in the first record with this signature.
  auto patch = [&](const char* signature, size_t sizeOffset) {
    size_t at = liar.find(std::string(signature, 4));
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&liar[at + sizeOffset], &claimed, 4);  // zip fields are little-endian, as is this machine
  };
  // In the zip format the uncompressed size is at offset 22 of the local header and at offset 24
  // of the central directory record. Both are changed so that they agree on the false size.
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  // Makes sure the download itself is small, so that only the unpacked size can break the limit.
  ASSERT_LT(honest.size(), 64u * 1024);

  auto v2 = ManifestBuilder(server_, "2").m;
  for (const auto& [name, bytes] : {std::pair{"bomb.zip", honest}, std::pair{"liar.zip", liar}}) {
    v2.assets[name] = AssetsManifest::Asset{name, engine::md5Hex(bytes), true};
    serve(name, bytes);
  }
  publish(v2);
  AssetsManager manager(kName, storage_.str());
  AssetsManager::Limits limits;
  // The honest archive declares 4 MiB and is over this 1 MiB limit on paper. The other declares
  // 1000 bytes, well under it, so it can only be caught by counting what comes out while
  // inflating.
  limits.maxUnpackedBytes = 1024 * 1024;
  manager.setLimits(limits);
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  auto errors = ids(events, Code::DecompressionError);
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"bomb.zip", "liar.zip"}));
  for (const auto& e : events)
    if (e.code == Code::DecompressionError) {
      EXPECT_NE(e.message.find("more than the limit"), std::string::npos) << e.assetId << ": " << e.message;
    }
  EXPECT_FALSE(fs::exists(storage_.file("zeros.bin")));
  // Walks the whole storage folder, staging included: a file abandoned halfway may remain, but not
  // one larger than the limit.
  for (const auto& e : fs::recursive_directory_iterator(storage_.path()))
    if (e.is_regular_file()) {
      EXPECT_LE(e.file_size(), 1024u * 1024) << e.path();
    }
}

TEST_F(AssetsManagerTest, DestroyingItMidUpdateSilencesItAndKeepsTheOldSet) {
  auto v1 = ManifestBuilder(server_, "1").add("a.txt", "old a").m;
  v1.packageUrl = server_.url("/");
  ship(v1);
  writeFile(storage_.file("a.txt"), "old a");
  auto v2 = v1;
  v2.version = "2";
  v2.assets["a.txt"] = AssetsManifest::Asset{"a.txt", engine::md5Hex("new a"), false};
  v2.assets["slow"] = AssetsManifest::Asset{"slow", engine::md5Hex("x"), false};
  server_.setFile("a.txt", "new a");
  publish(v2);
  // Declared outside the block below, so the callback's target outlives the manager and can be
  // checked afterwards.
  std::vector<AssetsEvent> events;
  auto start = std::chrono::steady_clock::now();
  {
    // The block ends while the update is under way, so the destructor runs with work still open.
    AssetsManager manager(kName, storage_.str());
    manager.setEventCallback([&](const AssetsEvent& e) { events.push_back(e); });
    manager.update();
    // Sleeps without draining, so whatever the workers post meanwhile is still queued when the
    // manager goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // The destructor has to abandon running transfers, not wait for them to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Runs the deliveries that outlived the manager. They must neither reach the callback nor touch
  // the destroyed object.
  engine::GameThreadQueue::shared().drain();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(stored("a.txt"), "old a");
  EXPECT_FALSE(fs::exists(storage_.file(kName)));
}

TEST_F(AssetsManagerTest, AShippedManifestNewerThanTheStoredOneWins) {
  auto stored1 = ManifestBuilder(server_, "1").add("a.txt", "a").m;
  writeFile(storage_.file(kName), stored1.toJson());
  auto shipped3 = ManifestBuilder(server_, "3").add("a.txt", "a3").m;
  ship(shipped3);
  // Version 2 lies between the two local ones. Measured against the stored 1 it would be an
  // update; measured against the shipped 3 it is not.
  publish(ManifestBuilder(server_, "2").m);
  AssetsManager manager(kName, storage_.str());
  EXPECT_EQ(run(manager).back().code, Code::AlreadyUpToDate);
  EXPECT_EQ(manager.localManifest()->version, "3");
}

// A process killed during the final renames leaves the ready marker; the next update
// finishes that swap before anything else.
TEST_F(AssetsManagerTest, AnInterruptedSwapIsFinishedAtTheNextUpdate) {
  auto v1 = ManifestBuilder(server_, "1").add("a.txt", "old a").add("c.txt", "old c").add("gone.txt", "bye").m;
  // Written to storage and not shipped, so the old version is known only from the stored copy.
  writeFile(storage_.file(kName), v1.toJson());
  writeFile(storage_.file("a.txt"), "old a");
  writeFile(storage_.file("gone.txt"), "bye");
  auto v2 = ManifestBuilder(server_, "2").add("a.txt", "new a").add("c.txt", "new c").add("new/b.txt", "b").m;
  // State at the kill: c.txt already moved, a.txt and new/b.txt still staged.
  writeFile(storage_.file("c.txt"), "new c");
  writeFile(storage_.file(".mzo-update/a.txt"), "new a");
  writeFile(storage_.file(".mzo-update/new/b.txt"), "b");
  // The marker holds the new manifest itself, so the swap can be finished from disk alone, and its
  // presence means that staging was complete.
  writeFile(storage_.file(".mzo-update.ready"), v2.toJson());
  publish(v2);

  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  // Once the swap is finished the local version is 2, the same as the published one, so no new
  // update starts.
  EXPECT_EQ(events.back().code, Code::AlreadyUpToDate);
  EXPECT_TRUE(logs_.contains("finished the interrupted update to version 2"));
  EXPECT_EQ(stored("a.txt"), "new a");
  // c.txt has no staged copy any more. That must be taken as already moved, not as an error.
  EXPECT_EQ(stored("c.txt"), "new c");
  EXPECT_EQ(stored("new/b.txt"), "b");
  // Deleting files that the new manifest no longer lists belongs to the resumed swap too.
  EXPECT_FALSE(fs::exists(storage_.file("gone.txt")));
  EXPECT_FALSE(fs::exists(storage_.file(".mzo-update")));
  EXPECT_FALSE(fs::exists(storage_.file(".mzo-update.ready")));
  EXPECT_EQ(manager.localManifest()->version, "2");
  // The staged files were used as they were, with nothing downloaded again.
  EXPECT_EQ(server_.hitCount("/files/pkg/a.txt"), 0u);
}

// A picture in an update is taken only as PNG or JPEG, by its leading bytes, whatever its
// name or MD5 says; the whole update then fails and nothing in the storage folder changes.
TEST_F(AssetsManagerTest, PicturesThatAreNeitherPngNorJpegFailTheUpdate) {
  using mzo::testing::kHugeGif;
  using mzo::testing::kHugeSvg;
  auto v1 = ManifestBuilder(server_, "1").m;
  ship(v1);
  // Only the beginning is that of a JPEG. It is accepted, which shows that the check looks at the
  // leading bytes and does not decode the picture.
  const std::string jpeg = mzo::testing::kJpegStart + "rest";
  // One harmless entry and one GIF: a single bad picture makes the whole archive fail.
  const std::string zip = makeZip({{"fx/ok.plist", "<plist/>"}, {"fx/spark.gif", kHugeGif}});
  auto v2 = ManifestBuilder(server_, "2")
                .add("hd/ok.jpg", jpeg)
                .add("hd/huge.svg", kHugeSvg)
                .add("hd/gif-named.png", kHugeGif)
                .add("fx.zip", zip, true)
                .m;
  publish(v2);
  // Each file is served exactly as its digest says, so the MD5 checks pass and only the kind of
  // picture can fail.
  serve("hd/ok.jpg", jpeg);
  serve("hd/huge.svg", kHugeSvg);
  serve("hd/gif-named.png", kHugeGif);
  serve("fx.zip", zip);
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::UpdateFailed);
  auto errors = ids(events, Code::ErrorUpdating);
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"hd/gif-named.png", "hd/huge.svg"}));
  // A bad picture inside an archive is reported as a decompression error of the archive, since its
  // entries are not assets of their own.
  EXPECT_EQ(ids(events, Code::DecompressionError), std::vector<std::string>{"fx.zip"});
  EXPECT_EQ(ids(events, Code::AssetUpdated), std::vector<std::string>{"hd/ok.jpg"});
  EXPECT_TRUE(logs_.contains("neither PNG nor JPEG"));
  // hd/ok.jpg and the manifest are in the list as well: the good picture was downloaded, but
  // nothing is installed when others fail.
  for (const char* path : {"hd/ok.jpg", "hd/huge.svg", "hd/gif-named.png", "fx/spark.gif", "fx/ok.plist", kName})
    EXPECT_FALSE(fs::exists(storage_.file(path))) << path;
}

// A manifest over plain http is said so once at start; a failing URL is logged without
// its query, which may carry a token.
TEST_F(AssetsManagerTest, PlainHttpIsSaidOnceAndFailedUrlsAreLoggedWithoutTheirQuery) {
  auto v1 = ManifestBuilder(server_, "1").m;
  // This route answers with status 500, so the manifest download fails with a URL that has both a
  // query and a fragment.
  v1.remoteManifestUrl = server_.url("/status/500?token=s3cret#frag");
  ship(v1);
  AssetsManager manager(kName, storage_.str());
  auto events = run(manager);
  ASSERT_EQ(events.back().code, Code::ManifestDownloadFailed);
  auto lines = logs_.lines();
  // Exactly one line, though the run goes on to make a plain http request and fail.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("plain http") != std::string::npos; }), 1);
  // The address up to the path stays in the log, so the failing request can still be found.
  EXPECT_TRUE(logs_.contains(server_.url("/status/500")));
  EXPECT_FALSE(logs_.contains("s3cret"));
  // The event's message is checked apart from the log, because the game receives it through the
  // callback.
  EXPECT_FALSE(events.back().message.find("s3cret") != std::string::npos);
}
