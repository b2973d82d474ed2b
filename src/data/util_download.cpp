/*
 * Runs downloads and the asset update, and reports both through callbacks. A caller registers a
 * callback under an identifier and then starts a task with the same identifier; when the task
 * ends, the downloader's handlers look the callback up by that identifier and call it with a
 * success flag. The asset update takes a separate path: downAssets builds an updater whose events
 * go through onAssetsEvent, which turns them into error numbers, percentages or success and
 * restarts failed downloads.
 */
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "data/util.h"
#include "platform/log.h"
#include "platform/net/assets_manager.h"
#include "platform/net/downloader.h"
#include "platform/storage/file_utils.h"

namespace {

// Registrations replace the previous callback of an identifier and are never removed.
struct Registry {
  // Held for each read and write of the two maps below, and released before a callback found there
  // runs.
  std::mutex mutex;
  std::unique_ptr<engine::Downloader> downloader;
  std::map<std::string, UtilData::DataCallback> data;
  std::map<std::string, UtilData::FileCallback> files;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Copies the callback out under the lock and returns an empty one for an unknown identifier. The
// caller runs the copy once the lock is gone, so a callback may itself register another one
// without deadlocking on this non-recursive mutex.
UtilData::DataCallback dataCallback(const std::string& id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().data.find(id);
  return it == registry().data.end() ? UtilData::DataCallback() : it->second;
}

UtilData::FileCallback fileCallback(const std::string& id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().files.find(id);
  return it == registry().files.end() ? UtilData::FileCallback() : it->second;
}

// Creates the downloader on first use, so downData and downFile need no earlier call of
// prepareDownloader.
engine::Downloader& downloader() {
  if (!registry().downloader) UtilData::prepareDownloader();
  return *registry().downloader;
}

}  // namespace

// Sets the three handlers before the new downloader is installed, so that a task started through
// downloader() finds them in place.
void UtilData::prepareDownloader() {
  auto next = std::make_unique<engine::Downloader>();
  next->onDataTaskSuccess = [](const engine::DownloadTask& task, std::vector<uint8_t>& bytes) {
    if (auto cb = dataCallback(task.identifier)) cb(true, bytes);
  };
  next->onFileTaskSuccess = [](const engine::DownloadTask& task) {
    if (auto cb = fileCallback(task.identifier)) cb(true, task.identifier);
  };
  next->onTaskError = [](const engine::DownloadTask& task, engine::Downloader::ErrorCode, int internal,
                         const std::string& error) {
    engine::log("download \"%s\" failed (%d): %s", task.identifier.c_str(), internal, error.c_str());
    // Both maps are tried, so an identifier registered in both gets two failure calls. The data
    // callback receives an empty byte vector.
    if (auto cb = dataCallback(task.identifier)) cb(false, {});
    if (auto cb = fileCallback(task.identifier)) cb(false, task.identifier);
  };
  registry().downloader = std::move(next);  // the previous downloader cancels and joins here
}

void UtilData::setDownDataCallback(const std::string& id, DataCallback callback) {
  std::lock_guard lock(registry().mutex);
  registry().data[id] = std::move(callback);
}

void UtilData::setDownFileCallback(const std::string& id, FileCallback callback) {
  std::lock_guard lock(registry().mutex);
  registry().files[id] = std::move(callback);
}

void UtilData::downData(const std::string& url, const std::string& id) { downloader().createDownloadDataTask(url, id); }

// The file callback later receives the identifier, not the path, so a caller who needs the path
// must keep it.
void UtilData::downFile(const std::string& url, const std::string& id, const std::string& path) {
  downloader().createDownloadFileTask(url, path, id);
}

namespace {

std::atomic<int> g_assetRetries{0};
std::mutex g_updaterMutex;
std::shared_ptr<engine::AssetsManager> g_updater;  // the update in progress is kept alive here

}  // namespace

int UtilData::assetsRetryCount() { return g_assetRetries; }

void UtilData::onAssetsEvent(engine::AssetsManager& updater, const engine::AssetsEvent& event,
                         const AssetsCallbacks& callbacks) {
  using Code = engine::AssetsEvent::Code;
  auto error = [&](int code) {
    if (callbacks.error) callbacks.error(code);
  };
  auto progress = [&](float percent) {
    if (callbacks.progress) callbacks.progress(percent);
  };
  switch (event.code) {
    case Code::NoLocalManifest: error(0); break;
    case Code::ManifestDownloadFailed:
    case Code::ManifestParseFailed: error(1); break;
    case Code::NewVersionFound:
    case Code::AssetUpdated: break;
    case Code::AlreadyUpToDate:
    case Code::UpdateFinished:
      // Reports 100 before success, so a progress display is full even when nothing had to be
      // downloaded.
      progress(100);
      if (callbacks.success) callbacks.success();
      break;
    case Code::UpdateProgression:
      // Progress of the manifest, or without an asset id, is not passed on.
      if (event.assetId != engine::AssetsManager::kManifestId && !event.assetId.empty()) progress(event.percent);
      break;
    case Code::ErrorUpdating: error(7); break;
    case Code::UpdateFailed:
      // Failures one to four each start another download of the failed assets. The fifth makes the
      // counter 5, which resets it to 0 and reports error 9 instead.
      if (++g_assetRetries > 4) {
        g_assetRetries = 0;
        error(9);
      } else {
        engine::log("assets: update failed, downloading the failed assets again (try %d)", g_assetRetries.load());
        updater.downloadFailedAssets();
      }
      break;
    case Code::DecompressionError: error(10); break;
  }
}

std::shared_ptr<engine::AssetsManager> UtilData::downAssets(const std::string& manifest, std::function<void()> success,
                                                        std::function<void(int)> error,
                                                        std::function<void(float)> progress) {
  auto updater = std::make_shared<engine::AssetsManager>(manifest, engine::FileUtils::shared().getWritablePath());
  AssetsCallbacks callbacks{std::move(success), std::move(error), std::move(progress)};
  // The updater stores this callback, so capturing a shared pointer would make it own itself and
  // never be freed. The weak pointer also drops events that arrive after the last owner has gone.
  std::weak_ptr<engine::AssetsManager> weak = updater;
  updater->setEventCallback([weak, callbacks](const engine::AssetsEvent& event) {
    if (auto self = weak.lock()) onAssetsEvent(*self, event, callbacks);
  });
  {
    std::lock_guard lock(g_updaterMutex);
    // This second owner lets a caller ignore the returned pointer. A later call replaces it and so
    // gives up this hold on the earlier updater.
    g_updater = updater;
  }
  updater->update();
  return updater;
}
