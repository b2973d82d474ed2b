#include "platform/net/downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/storage/file_utils.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using engine::DownloadTask;
using engine::Downloader;
using mzo::testing::HttpTestServer;
using mzo::testing::LogCapture;
using mzo::testing::pumpUntil;
using mzo::testing::TempDir;

namespace {

// finished() counts successes and errors together, so a wait ends on an unexpected outcome too and
// the assertions behind it show which one it was.
struct Record {
  std::vector<std::string> successes;
  // Identifier, error code and internal number, in the order of the handler's arguments.
  std::vector<std::tuple<std::string, Downloader::ErrorCode, int>> errors;
  // Bytes of the latest successful data task; file tasks and errors leave it as it was.
  std::vector<uint8_t> data;
  // The two sizes are overwritten by every progress call, so after a task they show its last
  // report. For the 200 KiB payload both must end at 204800.
  int64_t lastTotal = 0, lastExpected = 0, progressCalls = 0;
  // Stays true once set, so one check at the end of a test covers every callback before it.
  bool offGameThread = false;
  size_t finished() const { return successes.size() + errors.size(); }
};

void attach(Downloader& d, Record& r) {
  // The calling thread is taken as the game thread, so attach() has to run on the thread that
  // later pumps the queue.
  auto me = std::this_thread::get_id();
  auto check = [&r, me] {
    if (std::this_thread::get_id() != me) r.offGameThread = true;
  };
  // check is copied into the handlers because the local one is gone when attach() returns.
  d.onDataTaskSuccess = [&r, check](const DownloadTask& t, std::vector<uint8_t>& data) {
    check();
    r.successes.push_back(t.identifier);
    r.data = data;
  };
  d.onFileTaskSuccess = [&r, check](const DownloadTask& t) {
    check();
    r.successes.push_back(t.identifier);
  };
  d.onTaskError = [&r, check](const DownloadTask& t, Downloader::ErrorCode code, int internal, const std::string&) {
    check();
    r.errors.emplace_back(t.identifier, code, internal);
  };
  d.onTaskProgress = [&r, check](const DownloadTask&, int64_t, int64_t total, int64_t expected) {
    check();
    ++r.progressCalls;
    r.lastTotal = total;
    r.lastExpected = expected;
  };
}

// Returns an empty string when the file can't be opened, so a match with non-empty text also
// proves that the file exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Downloader, DataAndFileTasksDeliverOnTheGameThread) {
  HttpTestServer server;
  TempDir dir;
  std::string payload(200 * 1024, '\0');
  // The values run from 0 to 252 and start again. As 253 shares no factor with a power of two, a
  // lost or doubled block shifts the pattern: byte 4096 holds 48, not 0.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 253);
  server.setFile("pic.png", payload);
  Downloader downloader;
  Record r;
  attach(downloader, r);

  auto task = downloader.createDownloadDataTask(server.url("/files/pic.png"), "data-1");
  EXPECT_EQ(task->identifier, "data-1");
  EXPECT_EQ(task->storagePath, "");
  ASSERT_TRUE(pumpUntil([&] { return r.finished() == 1; }));
  EXPECT_EQ(r.successes, std::vector<std::string>{"data-1"});
  EXPECT_EQ(std::string(r.data.begin(), r.data.end()), payload);
  EXPECT_GE(r.progressCalls, 1);
  EXPECT_EQ(r.lastTotal, static_cast<int64_t>(payload.size()));
  EXPECT_EQ(r.lastExpected, static_cast<int64_t>(payload.size()));

  // Nothing has created the cache folder, so the task succeeds only if the downloader makes it.
  const std::string target = dir.file("cache/pic.png");
  downloader.createDownloadFileTask(server.url("/files/pic.png"), target, "file-1");
  ASSERT_TRUE(pumpUntil([&] { return r.finished() == 2; }));
  EXPECT_EQ(r.successes.back(), "file-1");
  EXPECT_EQ(readFile(target), payload);
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
  EXPECT_FALSE(r.offGameThread);
}

TEST(Downloader, FailedFileTaskLeavesThePreviousFileAndNoPartialOne) {
  HttpTestServer server;
  TempDir dir;
  LogCapture logs;
  int dead;
  {
    // The server dies at the end of this block and leaves a port number where it no longer
    // listens, which serves the case of a failed connection.
    HttpTestServer gone;
    dead = gone.port();
  }
  struct Case {
    std::string url;
    Downloader::ErrorCode code;
    int internal;  // HTTP status for HttpStatus, else ignored when 0
  };
  const Case cases[] = {
      {server.url("/files/missing"), Downloader::ErrorCode::HttpStatus, 404},
      {server.url("/status/500"), Downloader::ErrorCode::HttpStatus, 500},
      {server.url("/close-mid-body"), Downloader::ErrorCode::Network, 0},
      {server.url("/truncated"), Downloader::ErrorCode::Network, 0},
      {server.url("/redirect/6"), Downloader::ErrorCode::Network, 0},
      {"http://127.0.0.1:" + std::to_string(dead) + "/x", Downloader::ErrorCode::Network, 0},
  };
  Downloader downloader;
  Record r;
  attach(downloader, r);
  const std::string target = dir.file("kept.bin");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // first task starts.
  std::ofstream(target) << "previous";
  // The index doubles as the identifier. Waiting for i + 1 finished tasks before starting the next
  // keeps errors.back() tied to the current case: case 2 must leave three errors, the last one
  // named "2".
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    downloader.createDownloadFileTask(cases[i].url, target, std::to_string(i));
    ASSERT_TRUE(pumpUntil([&] { return r.finished() == i + 1; }));
    ASSERT_EQ(r.errors.size(), i + 1);
    EXPECT_EQ(std::get<0>(r.errors.back()), std::to_string(i));
    EXPECT_EQ(std::get<1>(r.errors.back()), cases[i].code);
    if (cases[i].internal) {
      EXPECT_EQ(std::get<2>(r.errors.back()), cases[i].internal);
    }
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
  }
}

TEST(Downloader, DataLargerThanTheCapFails) {
  HttpTestServer server;
  LogCapture logs;
  Downloader::Options options;
  // The cap is inclusive: 1048576 bytes must pass and 1048577 must fail.
  options.maxDataBytes = 1 << 20;
  Downloader downloader(options);
  Record r;
  attach(downloader, r);
  downloader.createDownloadDataTask(server.url("/big/" + std::to_string((1 << 20) + 1)), "big");
  // A chunked HTTP body comes without a Content-Length, so its size shows only by counting the
  // bytes as they arrive.
  downloader.createDownloadDataTask(server.url("/big-chunked/" + std::to_string((1 << 20) + 1)), "chunked");
  downloader.createDownloadDataTask(server.url("/big/" + std::to_string(1 << 20)), "fits");
  ASSERT_TRUE(pumpUntil([&] { return r.finished() == 3; }));
  ASSERT_EQ(r.errors.size(), 2u);
  // Both errors carry the same code, so the check doesn't depend on which of the two tasks failed
  // first.
  EXPECT_EQ(std::get<1>(r.errors[0]), Downloader::ErrorCode::TooLarge);
  EXPECT_EQ(std::get<1>(r.errors[1]), Downloader::ErrorCode::TooLarge);
  EXPECT_EQ(r.successes, std::vector<std::string>{"fits"});
  EXPECT_EQ(r.data.size(), size_t{1} << 20);
}

TEST(Downloader, FileLargerThanTheCapFailsAndKeepsThePreviousFile) {
  HttpTestServer server;
  TempDir dir;
  LogCapture logs;
  Downloader::Options options;
  options.maxFileBytes = 1 << 20;
  Downloader downloader(options);
  Record r;
  attach(downloader, r);
  const std::string target = dir.file("kept.bin");
  std::ofstream(target) << "previous";
  downloader.createDownloadFileTask(server.url("/big/" + std::to_string((1 << 20) + 1)), target, "big");
  // Both failing tasks aim at the same target, so its old text has to survive two refusals.
  downloader.createDownloadFileTask(server.url("/big-chunked/" + std::to_string((1 << 20) + 1)), target, "chunked");
  ASSERT_TRUE(pumpUntil([&] { return r.finished() == 2; }));
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(std::get<1>(r.errors[0]), Downloader::ErrorCode::TooLarge);
  EXPECT_EQ(std::get<1>(r.errors[1]), Downloader::ErrorCode::TooLarge);
  EXPECT_EQ(readFile(target), "previous");
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
  // Started after the checks above, because this task fits the cap and replaces "previous".
  downloader.createDownloadFileTask(server.url("/big/" + std::to_string(1 << 20)), target, "fits");
  ASSERT_TRUE(pumpUntil([&] { return r.finished() == 3; }));
  EXPECT_EQ(r.successes, std::vector<std::string>{"fits"});
  EXPECT_EQ(std::filesystem::file_size(target), std::uintmax_t{1} << 20);
}

TEST(Downloader, DestroyingItCancelsAndSilencesCallbacks) {
  HttpTestServer server;
  TempDir dir;
  LogCapture logs;
  Record r;
  auto start = std::chrono::steady_clock::now();
  {
    Downloader downloader;
    attach(downloader, r);
    downloader.createDownloadFileTask(server.url("/slow"), dir.file("slow.bin"), "slow");
    downloader.createDownloadDataTask(server.url("/echo"), "queued");
    EXPECT_TRUE(server.waitUntilStarted("/slow"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  engine::GameThreadQueue::shared().drain();
  EXPECT_EQ(r.finished(), 0u);
  EXPECT_EQ(r.progressCalls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("slow.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("slow.bin.part")));
}

// A handler may replace the downloader it belongs to, as the game does when it prepares a
// new one.
TEST(Downloader, AHandlerMayDestroyItsDownloader) {
  HttpTestServer server;
  server.setFile("a", "x");
  auto downloader = std::make_unique<Downloader>();
  bool called = false;
  downloader->onDataTaskSuccess = [&](const DownloadTask& t, std::vector<uint8_t>&) {
    // The task and the captured variables are used after this reset, so the delivery must keep
    // both the task and the handler alive without the Downloader.
    downloader.reset();
    called = t.identifier == "a";
  };
  downloader->createDownloadDataTask(server.url("/files/a"), "a");
  ASSERT_TRUE(pumpUntil([&] { return called; }));
  EXPECT_EQ(downloader, nullptr);
}
