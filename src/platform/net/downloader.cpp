#include "platform/net/downloader.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/transfer.h"
#include "platform/storage/atomic_file.h"

namespace engine {

// What posted callbacks hold: the flag (game thread only) tells them whether the
// downloader still exists. Handlers are copied before the call, so a handler may destroy
// its downloader.
struct Downloader::Shared {
  Downloader* owner = nullptr;
  bool alive = true;  // game thread only
};

Downloader::Downloader() : Downloader(Options{}) {}

Downloader::Downloader(Options options) : options_(options), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
  detail::initTransfers();
  worker_ = std::thread([this, source = nextDeliverySource("download")] {
    setDeliverySource(source);
    run();
  });
}

// Belongs on the game thread, where posted callbacks read alive without a lock. The join comes
// last because the worker uses the members until it returns.
Downloader::~Downloader() {
  shared_->alive = false;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex; otherwise the worker could test its condition, miss the change and
    // sleep through the notify.
    stopping_ = true;
    tasks_.clear();
  }
  // Ends a transfer that is under way, during which the worker does not look at stopping_.
  cancel_.store(true);
  wake_.notify_all();
  worker_.join();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier) {
  auto task = std::make_shared<DownloadTask>(DownloadTask{identifier, srcUrl, ""});
  enqueue(task);
  return task;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
  auto task = std::make_shared<DownloadTask>(DownloadTask{identifier, srcUrl, storagePath});
  enqueue(task);
  return task;
}

void Downloader::enqueue(std::shared_ptr<const DownloadTask> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void Downloader::run() {
  detail::Transfer transfer;
  for (;;) {
    std::shared_ptr<const DownloadTask> task;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested before sleeping, so a task queued while the worker was busy is not
      // missed.
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    const bool toFile = !task->storagePath.empty();
    detail::TransferLimits limits;
    limits.connectTimeoutMs = options_.connectTimeoutMs;
    // File tasks have no total limit, since a large file may rightly take long; the stall limit
    // ends a dead one.
    limits.totalTimeoutMs = toFile ? 0 : options_.dataTimeoutMs;
    limits.stallSeconds = options_.stallSeconds;
    limits.maxBytes = toFile ? options_.maxFileBytes : options_.maxDataBytes;
    limits.maxRedirects = options_.maxRedirects;
    detail::TransferRequest request;
    request.url = task->requestURL;

    // Shared because the posted success callback uses the buffer after the worker has gone on to
    // the next task.
    auto data = std::make_shared<std::vector<uint8_t>>();
    std::unique_ptr<AtomicFile> file;
    if (toFile) {
      std::error_code ec;
      auto parent = std::filesystem::path(task->storagePath).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent, ec);
      file = std::make_unique<AtomicFile>(task->storagePath, task->storagePath + ".part");
    }

    auto post = [this](std::function<void(Downloader&)> fn) {
      runOnGameThread([shared = shared_, fn = std::move(fn)] {
        // Test and call both run on the game thread, so the downloader cannot be destroyed between
        // them.
        if (shared->alive) fn(*shared->owner);
      });
    };
    auto fail = [&](ErrorCode code, int internal, std::string message) {
      // The partial file goes before anyone hears of the failure.
      file.reset();
      log("download %s (%s) failed: %s", task->identifier.c_str(), detail::urlForLog(task->requestURL).c_str(), message.c_str());
      post([task, code, internal, message](Downloader& d) {
        if (auto cb = d.onTaskError) cb(*task, code, internal, message);
      });
    };
    if (file && !file->ok()) {
      fail(ErrorCode::FileWrite, 0, file->error());
      continue;
    }

    int64_t lastReported = 0;
    // Set a second back so that the first progress report is not held up by the 50 ms spacing.
    auto lastPost = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    detail::TransferResult result = transfer.perform(
        request, limits,
        [&](const char* bytes, size_t size) {
          if (file) return file->write(bytes, size);
          data->insert(data->end(), reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + size);
          return true;
        },
        [&](int64_t received, int64_t expected) {
          auto now = std::chrono::steady_clock::now();
          // A few updates per second are plenty for a progress bar.
          if (received == lastReported || (now - lastPost < std::chrono::milliseconds(50) && received != expected)) return;
          // Bytes of skipped reports are carried into the next one: posts at 1000 and 5000
          // received give deltas of 1000 and 4000.
          int64_t delta = received - lastReported;
          lastReported = received;
          lastPost = now;
          post([task, delta, received, expected](Downloader& d) {
            if (auto cb = d.onTaskProgress) cb(*task, delta, received, expected);
          });
        },
        &cancel_);
    // Only the destructor sets this flag, so the worker ends without posting an outcome.
    if (cancel_.load()) return;

    if (!result.completed) {
      ErrorCode code = ErrorCode::Network;
      // Relies on the start of the transfer's error text; if that wording changes, this case is
      // reported as Network.
      if (result.error.rfind("response larger", 0) == 0) code = ErrorCode::TooLarge;
      // Tested last so that a failed write wins over the transfer error it causes.
      if (file && !file->error().empty()) code = ErrorCode::FileWrite;
      fail(code, result.curlCode, result.error);
      continue;
    }
    if (result.status < 200 || result.status > 299) {
      fail(ErrorCode::HttpStatus, static_cast<int>(result.status), "HTTP status " + std::to_string(result.status));
      continue;
    }
    if (file) {
      // The file has its final name before the success is posted, so the handler can open it.
      if (!file->commit()) {
        fail(ErrorCode::FileWrite, 0, "cannot store " + task->storagePath + ": " + file->error());
        continue;
      }
      post([task](Downloader& d) {
        if (auto cb = d.onFileTaskSuccess) cb(*task);
      });
    } else {
      post([task, data](Downloader& d) {
        if (auto cb = d.onDataTaskSuccess) cb(*task, *data);
      });
    }
  }
}

}  // namespace engine
