#include "platform/net/assets_manager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/assets_staging.h"
#include "platform/net/transfer.h"
#include "platform/storage/file_utils.h"

namespace fs = std::filesystem;

namespace engine {

using detail::assetsEvent;
using detail::kDownloadDir;
using detail::kStagingDir;

// Held by the manager, its jobs and their posted closures, so a closure that runs after the
// manager is gone can still read alive and give up. The flag needs no lock because only the game
// thread touches it.
struct AssetsManager::Shared {
  AssetsManager* owner = nullptr;
  bool alive = true;  // game thread only
  std::function<void(const AssetsEvent&)> callback;
};

// Everything one run of the worker needs; the game-thread state is only touched through
// posted closures.
struct AssetsManager::Job {
  // Ends in a slash unless empty, because the folder names are simply appended to it.
  std::string storage;
  std::string manifestName;
  Limits limits;
  AssetsManifest local;
  std::optional<AssetsManifest> remote;  // known on a retry
  std::vector<std::string> only;         // a retry's failed assets
  bool retry = false;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::string packageUrl;

  std::string staging() const { return storage + kStagingDir + "/"; }
  std::string downloads() const { return storage + kDownloadDir + "/"; }

  // Logs failures at once on the calling thread, then posts the event to the game thread.
  void emit(AssetsEvent event) {
    if (event.code == AssetsEvent::Code::ErrorUpdating || event.code == AssetsEvent::Code::DecompressionError ||
        event.code == AssetsEvent::Code::ManifestDownloadFailed || event.code == AssetsEvent::Code::ManifestParseFailed ||
        event.code == AssetsEvent::Code::UpdateFailed) {
      log("assets: %s%s%s: %s", assetsEventCodeName(event.code), event.assetId.empty() ? "" : " for ",
          event.assetId.c_str(), event.message.c_str());
    }
    runOnGameThread([shared = shared, event = std::move(event)] {
      if (!shared->alive) return;
      // Calls a copy, so a callback may replace itself through setEventCallback while it is
      // running.
      if (auto cb = shared->callback) cb(event);
    });
  }

  // Posts the outcome of a run. An empty newRemote clears the kept remote manifest, while an empty
  // newLocal leaves the local one as it was. It is posted ahead of the closing event, so that the
  // callback can find the new state and, for example, start a retry.
  void finish(State state, std::vector<std::string> failed, std::optional<AssetsManifest> newRemote,
              std::optional<AssetsManifest> newLocal) {
    runOnGameThread([shared = shared, state, failed = std::move(failed), newRemote = std::move(newRemote),
                     newLocal = std::move(newLocal)]() mutable {
      if (!shared->alive) return;
      AssetsManager& m = *shared->owner;
      m.state_ = state;
      m.failed_ = std::move(failed);
      m.remote_ = std::move(newRemote);
      if (newLocal) m.local_ = std::move(newLocal);
    });
  }

  bool cancelled() const { return cancel->load(); }

  // Downloads one asset by way of temp to target. doneBefore is the number of assets already
  // handled in this run and serves only the overall percentage.
  bool fetch(detail::Transfer& transfer, const AssetsManifest::Asset& asset, const std::string& temp,
             const std::string& target, float doneBefore, float total, AssetsEvent& failure) {
    detail::FetchRequest req;
    req.url = detail::joinUrl(packageUrl, asset.path);
    req.id = asset.path;
    req.temp = temp;
    req.target = target;
    // Points into the manifest held by run(), which outlives this call.
    req.md5 = &asset.md5;
    req.connectTimeoutMs = limits.connectTimeoutMs;
    req.stallSeconds = limits.stallSeconds;
    req.maxBytes = limits.maxAssetBytes;
    req.caFile = limits.caFile;
    auto lastPost = std::chrono::steady_clock::now();
    return detail::fetchAsset(
        transfer, req,
        [&](int64_t received, int64_t expected) {
          auto now = std::chrono::steady_clock::now();
          // Without a known size there is no percentage to give. The time limit keeps a fast
          // download from flooding the game thread with closures.
          if (expected <= 0 || now - lastPost < std::chrono::milliseconds(100)) return;
          lastPost = now;
          AssetsEvent e = assetsEvent(AssetsEvent::Code::UpdateProgression, asset.path);
          e.percentByFile = 100.0f * static_cast<float>(received) / static_cast<float>(expected);
          // With two of four assets handled and the third half received, this is 100 * (2 + 0.5) /
          // 4 = 62.5.
          e.percent = 100.0f * (doneBefore + e.percentByFile / 100.0f) / total;
          emit(std::move(e));
        },
        cancel.get(), failure);
  }

  bool swap(const AssetsManifest& next, AssetsEvent& failure) {
    return detail::swapIn(storage, manifestName, &local, next, failure);
  }

  void run() {
    detail::Transfer transfer;
    AssetsManifest next;
    if (retry) {
      next = *remote;
    } else {
      std::error_code ec;
      // A fresh run starts from empty folders, so files staged for another version cannot mix with
      // this one. A retry skips this, because the assets that succeeded earlier are still in
      // staging.
      fs::remove_all(staging(), ec);
      fs::remove_all(downloads(), ec);
      std::string body;
      detail::TransferRequest request;
      request.url = local.remoteManifestUrl;
      detail::TransferLimits manifestLimits;
      manifestLimits.connectTimeoutMs = limits.connectTimeoutMs;
      manifestLimits.stallSeconds = limits.stallSeconds;
      manifestLimits.maxBytes = limits.maxManifestBytes;
      manifestLimits.caFile = limits.caFile;
      auto result = transfer.perform(
          request, manifestLimits,
          [&](const char* data, size_t size) {
            body.append(data, size);
            return true;
          },
          [&](int64_t received, int64_t expected) {
            if (expected <= 0) return;
            AssetsEvent e = assetsEvent(AssetsEvent::Code::UpdateProgression, kManifestId);
            e.percentByFile = 100.0f * static_cast<float>(received) / static_cast<float>(expected);
            emit(std::move(e));
          },
          cancel.get());
      // The manager's destructor sets the flag, so a cancelled run ends without posting a state or
      // a closing event.
      if (cancelled()) return;
      if (!result.completed || result.status < 200 || result.status > 299) {
        AssetsEvent e = assetsEvent(AssetsEvent::Code::ManifestDownloadFailed, kManifestId,
                      detail::urlForLog(local.remoteManifestUrl) + ": " + (result.completed ? "HTTP status " + std::to_string(result.status) : result.error));
        // Holds the HTTP status when the server answered, otherwise the curl code.
        e.errorCode = result.completed ? static_cast<int>(result.status) : result.curlCode;
        finish(State::Failed, {}, std::nullopt, std::nullopt);
        emit(std::move(e));
        return;
      }
      std::string error;
      auto parsed = AssetsManifest::parse(body, error);
      if (!parsed) {
        finish(State::Failed, {}, std::nullopt, std::nullopt);
        emit(assetsEvent(AssetsEvent::Code::ManifestParseFailed, kManifestId, error));
        return;
      }
      next = std::move(*parsed);
      // An equal or older remote version also counts as up to date, so an update does not go back
      // to an earlier version.
      if (!isVersionNewer(next.version, local.version)) {
        finish(State::UpToDate, {}, std::nullopt, std::nullopt);
        AssetsEvent e = assetsEvent(AssetsEvent::Code::AlreadyUpToDate, kManifestId, "version " + local.version);
        e.percent = 100;
        emit(std::move(e));
        return;
      }
      emit(assetsEvent(AssetsEvent::Code::NewVersionFound, kManifestId, local.version + " -> " + next.version));
    }

    // Points into next.assets, so next must stay unchanged until the loop below is done.
    std::vector<const AssetsManifest::Asset*> todo;
    if (retry) {
      for (const auto& path : only)
        if (auto it = next.assets.find(path); it != next.assets.end()) todo.push_back(&it->second);
    } else {
      for (const auto& [path, asset] : next.assets) {
        auto old = local.assets.find(path);
        // A changed zip flag counts even when the MD5 is the same, since it decides whether the
        // file is unpacked or stored as it is.
        if (old == local.assets.end() || old->second.md5 != asset.md5 || old->second.zip != asset.zip) todo.push_back(&asset);
      }
    }

    std::vector<std::string> failed;
    const float total = static_cast<float>(std::max<size_t>(todo.size(), 1));
    // One failed asset does not stop the rest; its path is collected for a later retry.
    for (size_t i = 0; i < todo.size(); ++i) {
      if (cancelled()) return;
      const auto& asset = *todo[i];
      // Numbering the temporary files keeps them flat in one folder, whatever directories the
      // asset path contains.
      const std::string temp = downloads() + std::to_string(i) + ".part";
      const std::string zipFile = downloads() + std::to_string(i) + ".zip";
      AssetsEvent failure;
      packageUrl = next.packageUrl;
      // A zip lands in the downloads folder and is unpacked into staging afterwards; other assets
      // go straight to staging.
      bool ok = fetch(transfer, asset, temp, asset.zip ? zipFile : staging() + asset.path, static_cast<float>(i), total, failure);
      if (cancelled()) return;
      if (ok && asset.zip) {
        ok = detail::unpackAsset(zipFile, asset.path, staging(), downloads() + "entry.part", limits.maxUnpackedBytes,
                                 cancel.get(), failure);
        std::error_code ec;
        // Removed whether or not unpacking worked, so a retry downloads the archive again.
        fs::remove(zipFile, ec);
      }
      if (!ok) {
        failed.push_back(asset.path);
        emit(std::move(failure));
        continue;
      }
      AssetsEvent progress = assetsEvent(AssetsEvent::Code::UpdateProgression, asset.path);
      progress.percentByFile = 100;
      progress.percent = 100.0f * static_cast<float>(i + 1) / total;
      emit(std::move(progress));
      emit(assetsEvent(AssetsEvent::Code::AssetUpdated, asset.path));
    }

    if (!failed.empty()) {
      // Built before failed is moved away in the next call. On a retry the total counts only the
      // assets tried again.
      std::string message = std::to_string(failed.size()) + " of " + std::to_string(todo.size()) + " assets failed";
      finish(State::FailedToUpdate, std::move(failed), next, std::nullopt);
      emit(assetsEvent(AssetsEvent::Code::UpdateFailed, "", message));
      return;
    }
    AssetsEvent failure;
    if (!swap(next, failure)) {
      emit(std::move(failure));
      // The failed list is empty because all downloads succeeded. A retry then has nothing to
      // fetch and goes directly to the swap.
      finish(State::FailedToUpdate, {}, next, std::nullopt);
      emit(assetsEvent(AssetsEvent::Code::UpdateFailed, "", "the new assets could not be moved into place"));
      return;
    }
    // The new manifest becomes the local one.
    finish(State::Updated, {}, std::nullopt, next);
    AssetsEvent done = assetsEvent(AssetsEvent::Code::UpdateFinished, kManifestId, "version " + next.version);
    done.percent = 100;
    emit(std::move(done));
  }
};

AssetsManager::AssetsManager(std::string manifestName, std::string storagePath)
    : manifestName_(std::move(manifestName)),
      storage_(std::move(storagePath)),
      shared_(std::make_shared<Shared>()),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {
  // Job appends folder names directly, so the slash is added once here.
  if (!storage_.empty() && storage_.back() != '/') storage_ += '/';
  shared_->owner = this;
}

// Must run on the game thread, as alive is not atomic. Clearing it first silences closures already
// queued; the cancel flag then lets the worker stop early, and join blocks until it has.
AssetsManager::~AssetsManager() {
  shared_->alive = false;
  cancel_->store(true);
  join();
}

void AssetsManager::setEventCallback(std::function<void(const AssetsEvent&)> callback) {
  shared_->callback = std::move(callback);
}

std::optional<AssetsManifest> AssetsManager::localManifest() const { return local_; }

void AssetsManager::join() {
  if (worker_.joinable()) worker_.join();
}

void AssetsManager::start(std::unique_ptr<Job> job) {
  join();
  state_ = State::Updating;
  job->storage = storage_;
  job->manifestName = manifestName_;
  job->limits = limits_;
  job->shared = shared_;
  job->cancel = cancel_;
  detail::initTransfers();
  worker_ = std::thread([job = std::move(job), source = nextDeliverySource("assets")] {
    setDeliverySource(source);
    job->run();
  });
}

void AssetsManager::update() {
  if (state_ == State::Updating) {
    log("assets: update of %s already running", manifestName_.c_str());
    return;
  }
  detail::rollForward(storage_, manifestName_);
  // The copy a previous update wrote wins unless the game now ships a newer one.
  std::optional<AssetsManifest> stored, bundled;
  std::string error;
  auto& files = FileUtils::shared();
  if (auto text = files.getStringFromFile(storage_ + manifestName_)) {
    stored = AssetsManifest::parse(*text, error);
    if (!stored) log("assets: stored manifest %s%s ignored: %s", storage_.c_str(), manifestName_.c_str(), error.c_str());
  }
  std::string shipped = files.fullPathForFilename(manifestName_);
  // The lookup may find the stored copy itself, which has already been read above.
  if (!shipped.empty() && shipped != storage_ + manifestName_) {
    if (auto text = files.getStringFromFile(shipped)) {
      bundled = AssetsManifest::parse(*text, error);
      if (!bundled) log("assets: manifest %s ignored: %s", shipped.c_str(), error.c_str());
    }
  }
  // On equal versions the stored manifest stays; a shipped 1.3 replaces a stored 1.2.
  if (stored && bundled && isVersionNewer(bundled->version, stored->version)) stored.reset();
  local_ = stored ? stored : bundled;
  if (!local_) {
    state_ = State::Failed;
    // This job is not run and starts no thread; it only lends its emit to report the event.
    auto job = std::make_unique<Job>();
    job->shared = shared_;
    job->cancel = cancel_;
    job->emit(assetsEvent(AssetsEvent::Code::NoLocalManifest, kManifestId, "no usable manifest named " + manifestName_));
    return;
  }
  // Over plain http anyone on the way can change the manifest, and with it the MD5s.
  if (local_->remoteManifestUrl.rfind("http://", 0) == 0)
    log("assets: the manifest for %s comes over plain http (%s): its contents are not protected on the way",
        manifestName_.c_str(), detail::urlForLog(local_->remoteManifestUrl).c_str());
  auto job = std::make_unique<Job>();
  job->local = *local_;
  start(std::move(job));
}

// Repeats only the failed assets, against the remote manifest kept from the last run rather than a
// newly fetched one, so the files already staged still belong to the same version.
void AssetsManager::downloadFailedAssets() {
  if (state_ != State::FailedToUpdate || !remote_ || !local_) {
    log("assets: nothing to download again for %s", manifestName_.c_str());
    return;
  }
  auto job = std::make_unique<Job>();
  job->local = *local_;
  job->remote = remote_;
  job->only = failed_;
  job->retry = true;
  start(std::move(job));
}

}  // namespace engine
