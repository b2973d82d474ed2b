#pragma once
// Internal to the asset updater: fetching assets into its work folders, unpacking zip
// assets, and the swap that moves a staged version into the storage folder.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/assets_manager.h"

namespace engine::detail {

class Transfer;

// Work folders inside the storage folder: same file system, so staged files move into
// place with a rename. No asset may live under them.
inline constexpr const char* kStagingDir = ".mzo-update";
inline constexpr const char* kDownloadDir = ".mzo-update-tmp";
// The new manifest, written before the first staged file moves: while it exists a swap is
// under way, and an interrupted one is finished at the next update.
inline constexpr const char* kReadyFile = ".mzo-update.ready";

bool isReservedPath(const std::string& path);

AssetsEvent assetsEvent(AssetsEvent::Code code, std::string assetId, std::string message = "");

struct FetchRequest {
  std::string url, id;
  std::string temp;    // written while the body arrives
  std::string target;  // where the checked file is renamed to
  const std::string* md5 = nullptr;
  long connectTimeoutMs = 0, stallSeconds = 0;
  int64_t maxBytes = 0;
  std::string caFile;
};
using ProgressFn = std::function<void(int64_t received, int64_t expected)>;

// Downloads into req.temp, checking the MD5 (and a picture's leading bytes) on the way;
// renamed durably to req.target only when everything holds.
bool fetchAsset(Transfer& transfer, const FetchRequest& req, const ProgressFn& progress, const std::atomic<bool>* cancel,
                AssetsEvent& failure);
// Unpacks a verified zip into staging; entry names are as untrusted as asset paths.
bool unpackAsset(const std::string& zipPath, const std::string& id, const std::string& staging, const std::string& scratch,
                 int64_t maxUnpackedBytes, const std::atomic<bool>* cancel, AssetsEvent& failure);
// Moves the staged files into the storage folder, removes the assets the new manifest
// dropped, then writes the new local manifest. Safe to run again after an interruption.
bool swapIn(const std::string& storage, const std::string& manifestName, const AssetsManifest* previous,
            const AssetsManifest& next, AssetsEvent& failure);
// Finishes a swap that a killed process left half done.
void rollForward(const std::string& storage, const std::string& manifestName);

}  // namespace engine::detail
