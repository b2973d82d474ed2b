#include <map>
#include <memory>
#include <mutex>

#include "data/util.h"
#include "platform/log.h"
#include "platform/net/downloader.h"

namespace {

// Registrations replace the previous callback of an identifier and are never removed.
struct Registry {
  std::mutex mutex;
  std::unique_ptr<engine::Downloader> downloader;
  std::map<std::string, Util::DataCallback> data;
  std::map<std::string, Util::FileCallback> files;
};

Registry& registry() {
  static Registry r;
  return r;
}

Util::DataCallback dataCallback(const std::string& id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().data.find(id);
  return it == registry().data.end() ? Util::DataCallback() : it->second;
}

Util::FileCallback fileCallback(const std::string& id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().files.find(id);
  return it == registry().files.end() ? Util::FileCallback() : it->second;
}

engine::Downloader& downloader() {
  if (!registry().downloader) Util::prepareDownloader();
  return *registry().downloader;
}

}  // namespace

void Util::prepareDownloader() {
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
    if (auto cb = dataCallback(task.identifier)) cb(false, {});
    if (auto cb = fileCallback(task.identifier)) cb(false, task.identifier);
  };
  registry().downloader = std::move(next);  // the previous downloader cancels and joins here
}

void Util::setDownDataCallback(const std::string& id, DataCallback callback) {
  std::lock_guard lock(registry().mutex);
  registry().data[id] = std::move(callback);
}

void Util::setDownFileCallback(const std::string& id, FileCallback callback) {
  std::lock_guard lock(registry().mutex);
  registry().files[id] = std::move(callback);
}

void Util::downData(const std::string& url, const std::string& id) { downloader().createDownloadDataTask(url, id); }

void Util::downFile(const std::string& url, const std::string& id, const std::string& path) {
  downloader().createDownloadFileTask(url, path, id);
}
