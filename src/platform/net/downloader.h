#pragma once
// Downloads into memory or into a file, one task at a time on a worker thread; every
// callback runs on the game thread. A file task writes "<path>.part" and renames it to the
// path only when the whole body arrived with a 2xx status.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct DownloadTask {
  std::string identifier;
  std::string requestURL;
  std::string storagePath;  // empty for a data task
};

class Downloader {
 public:
  enum class ErrorCode { Network = 1, HttpStatus = 2, TooLarge = 3, FileWrite = 4 };

  struct Options {
    long connectTimeoutMs = 10'000;
    long dataTimeoutMs = 30'000;  // data tasks; file tasks end only when stalled
    long stallSeconds = 30;
    int64_t maxDataBytes = 32 * 1024 * 1024;
    int64_t maxFileBytes = 1024LL * 1024 * 1024;
    long maxRedirects = 5;
  };

  Downloader();
  explicit Downloader(Options options);
  // Cancels the running task and joins; no callback runs afterwards.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Set before creating tasks (game thread).
  std::function<void(const DownloadTask& task, std::vector<uint8_t>& data)> onDataTaskSuccess;
  std::function<void(const DownloadTask& task)> onFileTaskSuccess;
  // errorCodeInternal: the HTTP status for HttpStatus, the libcurl code otherwise.
  std::function<void(const DownloadTask& task, ErrorCode errorCode, int errorCodeInternal, const std::string& errorStr)>
      onTaskError;
  std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                     int64_t totalBytesExpected)>
      onTaskProgress;

  std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl, const std::string& identifier = "");
  std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl, const std::string& storagePath,
                                                             const std::string& identifier = "");

 private:
  struct Shared;
  void run();
  void enqueue(std::shared_ptr<const DownloadTask> task);

  Options options_;
  std::shared_ptr<Shared> shared_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<const DownloadTask>> tasks_;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace engine
