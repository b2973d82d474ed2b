#pragma once
// Manifest-driven asset update. The local manifest names a remote manifest; when the remote
// version is newer, every new or changed asset is downloaded, checked against its MD5 (zip
// assets are unpacked), staged beside the storage folder and only then moved into place,
// the local manifest last. Events reach the callback on the game thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct AssetsManifest {
  struct Asset {
    std::string path;  // relative to the storage folder
    std::string md5;   // 32 lowercase hex characters
    bool zip = false;  // unpacked into the storage folder instead of stored
  };
  std::string version;
  std::string packageUrl;         // asset URL = packageUrl + path
  std::string remoteManifestUrl;  // where the newer manifest is looked for
  std::map<std::string, Asset> assets;

  // nullopt with a reason for anything that is not a well-formed manifest, including an
  // asset path that would leave the storage folder.
  static std::optional<AssetsManifest> parse(const std::string& text, std::string& error);
  std::string toJson() const;
};

// True when version a is newer than b: dot-separated parts compared as numbers when both
// are numbers, as text otherwise ("1.10" > "1.9", "1.2.1" > "1.2").
bool isVersionNewer(const std::string& a, const std::string& b);

struct AssetsEvent {
  enum class Code {
    NoLocalManifest,
    ManifestDownloadFailed,
    ManifestParseFailed,
    NewVersionFound,
    AlreadyUpToDate,
    UpdateProgression,
    AssetUpdated,
    ErrorUpdating,
    UpdateFinished,
    UpdateFailed,
    DecompressionError,
  };
  Code code = Code::UpdateProgression;
  std::string assetId;  // asset path, or AssetsManager::kManifestId
  std::string message;
  float percent = 0;        // the whole update, 0..100
  float percentByFile = 0;  // this asset, 0..100
  int errorCode = 0;        // HTTP status or libcurl code of a failed download
};

const char* assetsEventCodeName(AssetsEvent::Code code);

class AssetsManager {
 public:
  static constexpr const char* kManifestId = "@manifest";
  enum class State { Idle, Updating, UpToDate, Updated, FailedToUpdate, Failed };

  // manifestName: the local manifest, looked up first in storagePath (the copy a previous
  // update wrote) and then along FileUtils' search paths (the copy shipped with the game).
  AssetsManager(std::string manifestName, std::string storagePath);
  // Cancels a running update and joins it; no event is delivered afterwards.
  ~AssetsManager();
  AssetsManager(const AssetsManager&) = delete;
  AssetsManager& operator=(const AssetsManager&) = delete;

  void setEventCallback(std::function<void(const AssetsEvent&)> callback);
  // Game thread. Ignored (with a log line) while an update runs.
  void update();
  // Game thread, after UpdateFailed: downloads only the assets that failed, then finishes.
  void downloadFailedAssets();

  State state() const { return state_; }
  const std::string& storagePath() const { return storage_; }
  const std::vector<std::string>& failedAssets() const { return failed_; }
  // The manifest in force (after a finished update, the new one).
  std::optional<AssetsManifest> localManifest() const;

  // Test hook: extra libcurl limits for the downloads (defaults as the HTTP client).
  struct Limits {
    long connectTimeoutMs = 10'000;
    long stallSeconds = 30;
    int64_t maxManifestBytes = 4 * 1024 * 1024;
    int64_t maxAssetBytes = 512LL * 1024 * 1024;
    int64_t maxUnpackedBytes = 1024LL * 1024 * 1024;
    // A PEM file of the authorities trusted for https instead of the system's ("": system).
    std::string caFile;
  };
  void setLimits(const Limits& limits) { limits_ = limits; }

 private:
  struct Shared;
  struct Job;
  void start(std::unique_ptr<Job> job);
  void join();

  std::string manifestName_;
  std::string storage_;
  Limits limits_;
  State state_ = State::Idle;
  std::vector<std::string> failed_;
  std::optional<AssetsManifest> local_;
  std::optional<AssetsManifest> remote_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::thread worker_;
};

}  // namespace engine
