/*
 * Does the file work of an asset update: downloads and checks one asset, unpacks one zip asset,
 * and moves a staged version into the storage folder. Fetching and unpacking write through an
 * AtomicFile and commit it only after their checks, so a failed file does not take its target
 * name. The swap is ordered so that it can be repeated from its start, and rollForward does that
 * when the ready file is still present. Failures come back as false with a filled event, except in
 * rollForward, which logs them.
 */
#include "platform/net/assets_staging.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/log.h"
#include "platform/net/md5.h"
#include "platform/net/transfer.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/picture_format.h"

namespace fs = std::filesystem;

namespace engine::detail {
namespace {

bool moveInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  // A file cannot be renamed over a directory, so this case gets a message of its own.
  if (fs::is_directory(to, ec)) {
    error = to + " is a directory";
    return false;
  }
  return renameDurably(from, to, error);
}

const char* kNotAPicture = "is named as a picture but is neither PNG nor JPEG";

}  // namespace

// Only the first path segment counts: ".mzo-update/a.png" is reserved, "img/.mzo-update" is not.
bool isReservedPath(const std::string& path) {
  std::string first = path.substr(0, path.find('/'));
  return first == kStagingDir || first == kDownloadDir || first == kReadyFile;
}

AssetsEvent assetsEvent(AssetsEvent::Code code, std::string assetId, std::string message) {
  AssetsEvent e;
  e.code = code;
  e.assetId = std::move(assetId);
  e.message = std::move(message);
  return e;
}

bool fetchAsset(Transfer& transfer, const FetchRequest& req, const ProgressFn& progress, const std::atomic<bool>* cancel,
                AssetsEvent& failure) {
  std::error_code ec;
  fs::create_directories(fs::path(req.target).parent_path(), ec);
  fs::create_directories(fs::path(req.temp).parent_path(), ec);
  AtomicFile out(req.target, req.temp);
  if (!out.ok()) {
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, req.id, out.error());
    return false;
  }
  Md5 digest;
  // The first eight bytes, the length of a PNG signature, are gathered across calls because one
  // chunk may be shorter than that.
  uint8_t head[8];
  size_t headSize = 0;
  TransferRequest request;
  request.url = req.url;
  TransferLimits limits;
  limits.connectTimeoutMs = req.connectTimeoutMs;
  limits.totalTimeoutMs = 0;
  limits.stallSeconds = req.stallSeconds;
  limits.maxBytes = req.maxBytes;
  limits.caFile = req.caFile;
  auto result = transfer.perform(
      request, limits,
      [&](const char* data, size_t size) {
        // Hashes the same bytes that are written, so the file need not be read again for the
        // check.
        digest.update(data, size);
        for (size_t i = 0; i < size && headSize < sizeof head; ++i) head[headSize++] = static_cast<uint8_t>(data[i]);
        return out.write(data, size);
      },
      progress, cancel);
  // A server's error page can arrive as a complete transfer too, so the status has to be tested as
  // well.
  bool ok = result.completed && result.status >= 200 && result.status <= 299;
  if (!ok) {
    std::string why = !result.completed ? result.error : !out.error().empty() ? out.error() : "HTTP status " + std::to_string(result.status);
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, req.id, "download of " + urlForLog(req.url) + " failed: " + why);
    // Tells the two kinds of failure apart for the event: a completed 404 gives 404, a broken
    // transfer the libcurl code.
    failure.errorCode = result.completed ? static_cast<int>(result.status) : result.curlCode;
    return false;
  }
  // A null md5 skips this check, for a request that has no known digest.
  if (req.md5) {
    std::string got = digest.finishHex();
    if (got != *req.md5) {
      failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, req.id, "md5 mismatch: expected " + *req.md5 + ", got " + got);
      return false;
    }
  }
  if (hasPictureExtension(req.id) && !isPngOrJpeg(head, headSize)) {
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, req.id, std::string("the asset ") + kNotAPicture);
    return false;
  }
  // Comes after every check, since the commit is what gives the file its target name.
  if (!out.commit()) {
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, req.id, out.error());
    return false;
  }
  return true;
}

bool unpackAsset(const std::string& zipPath, const std::string& id, const std::string& staging, const std::string& scratch,
                 int64_t maxUnpackedBytes, const std::atomic<bool>* cancel, AssetsEvent& failure) {
  // Returns false so that callers can write "return fail(...)". A cancelled unpack is reported
  // through it as well, with the same DecompressionError code.
  auto fail = [&](std::string message) {
    failure = assetsEvent(AssetsEvent::Code::DecompressionError, id, std::move(message));
    return false;
  };
  int zerr = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, zerr);
    std::string message = std::string("cannot open the archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  // Runs on each return below. zip_discard closes the archive without writing changes, and the
  // opened entries are closed before it.
  struct Closer {
    zip_t* a;
    ~Closer() { zip_discard(a); }
  } closer{archive};
  zip_int64_t count = zip_get_num_entries(archive, 0);
  // Names and claimed sizes of all entries are checked before the first file is written, so a
  // refused last entry leaves nothing to undo.
  std::vector<std::pair<zip_uint64_t, std::string>> files;
  uint64_t unpacked = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return fail("unreadable entry " + std::to_string(i));
    std::string name = st.name;
    bool isDir = !name.empty() && name.back() == '/';
    // The trailing slash of a directory entry is cut for the name check. Such entries are then
    // skipped, because folders are made from the file paths; an empty folder is not created.
    std::string checked = isDir ? name.substr(0, name.size() - 1) : name;
    if (!FileUtils::isSafeName(checked, true) || isReservedPath(checked)) return fail("entry \"" + name + "\" would leave the storage folder");
    if (isDir) continue;
    // An entry without a stated size adds nothing here and is caught by the count of inflated
    // bytes.
    unpacked += (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (unpacked > static_cast<uint64_t>(maxUnpackedBytes)) return fail("the archive unpacks to more than the limit");
    files.emplace_back(static_cast<zip_uint64_t>(i), name);
  }
  // The sizes above are what the archive claims; the bytes actually inflated are counted too.
  uint64_t inflated = 0;
  std::vector<std::string> written;
  // Removes the files this call has committed so far, so that a failed archive leaves no partial
  // set for the swap to move. Folders it created stay.
  auto undo = [&] {
    for (const auto& p : written) ::unlink(p.c_str());
  };
  for (const auto& [index, name] : files) {
    if (cancel && cancel->load()) {
      undo();
      return fail("cancelled");
    }
    // Joined as plain text, so staging must end in a slash.
    std::string target = staging + name;
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
      undo();
      return fail("cannot read entry \"" + name + "\": " + zip_strerror(archive));
    }
    // All entries share one scratch path, so each must be committed or dropped before the next one
    // opens.
    AtomicFile out(target, scratch);
    if (!out.ok()) {
      zip_fclose(entry);
      undo();
      return fail(out.error());
    }
    char buffer[64 * 1024];
    uint8_t head[8];
    size_t headSize = 0;
    zip_int64_t n;
    bool ok = true;
    // libzip checks each entry's CRC when its last byte is read, failing the read.
    while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) {
      inflated += static_cast<uint64_t>(n);
      // Counted over all entries and tested before the write: with a limit of 100 and 90 bytes
      // inflated, a read of 20 stops here.
      if (inflated > static_cast<uint64_t>(maxUnpackedBytes)) {
        zip_fclose(entry);
        undo();
        return fail("the archive unpacks to more than the limit");
      }
      for (zip_int64_t i = 0; i < n && headSize < sizeof head; ++i) head[headSize++] = static_cast<uint8_t>(buffer[i]);
      if (!out.write(buffer, static_cast<size_t>(n))) {
        ok = false;
        break;
      }
    }
    // The text belongs to the entry and has to be copied before zip_fclose frees it. After a
    // failed write n is positive, so this stays empty and the message comes from out.
    std::string readError = n < 0 ? zip_file_strerror(entry) : "";
    zip_fclose(entry);
    if (!ok || n < 0) {
      undo();
      return fail("entry \"" + name + "\": " + (ok ? readError : out.error()));
    }
    if (hasPictureExtension(name) && !isPngOrJpeg(head, headSize)) {
      undo();
      return fail("entry \"" + name + "\" " + kNotAPicture);
    }
    if (!out.commit()) {
      undo();
      return fail("entry \"" + name + "\": " + out.error());
    }
    written.push_back(target);
  }
  return true;
}

bool swapIn(const std::string& storage, const std::string& manifestName, const AssetsManifest* previous,
            const AssetsManifest& next, AssetsEvent& failure) {
  const std::string staging = storage + kStagingDir + "/";
  auto& files = FileUtils::shared();
  // From here on the swap can be finished from this file and the staging folder; a failure here
  // has moved nothing yet.
  if (!files.writeStringToFile(next.toJson(), storage + kReadyFile)) {
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, AssetsManager::kManifestId, "cannot write " + storage + kReadyFile);
    return false;
  }
  std::error_code ec;
  // Collected before the first move, because changing a folder during its iteration leaves the
  // result unspecified. On a repeated run only the files not yet moved are found.
  std::vector<fs::path> staged;
  if (fs::is_directory(staging, ec))
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) staged.push_back(it->path());
  std::string error;
  for (const auto& path : staged) {
    // The path below staging is kept: "img/a.png" there lands at "img/a.png" in storage.
    std::string rel = fs::relative(path, staging).string();
    if (!moveInto(path.string(), storage + rel, error)) {
      failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, rel, error);
      return false;
    }
  }
  // Zip assets are skipped because they were unpacked and not stored under their own path. Without
  // a previous manifest nothing is removed.
  if (previous)
    for (const auto& [path, asset] : previous->assets)
      if (!asset.zip && !next.assets.count(path)) fs::remove(storage + path, ec);
  // Follows the removals, because a repeated run reads the old manifest from this name to learn
  // which assets were dropped.
  if (!files.writeStringToFile(next.toJson(), storage + manifestName)) {
    failure = assetsEvent(AssetsEvent::Code::ErrorUpdating, AssetsManager::kManifestId, "cannot write the local manifest");
    return false;
  }
  fs::remove_all(staging, ec);
  fs::remove_all(storage + kDownloadDir, ec);
  // Goes last: if the process stops during the cleanup, the next run still finds it, repeats the
  // swap with what is left and cleans up again.
  fs::remove(storage + kReadyFile, ec);
  return true;
}

void rollForward(const std::string& storage, const std::string& manifestName) {
  auto text = FileUtils::shared().getStringFromFile(storage + kReadyFile);
  if (!text) return;
  std::string error;
  auto next = AssetsManifest::parse(*text, error);
  std::error_code ec;
  if (!next) {
    log("assets: dropped an unreadable interrupted update: %s", error.c_str());
    // Removed so that the next update does not stumble over the same text again.
    fs::remove(storage + kReadyFile, ec);
    return;
  }
  std::optional<AssetsManifest> previous;
  // An old manifest that is absent or does not parse leaves previous empty, and the swap then
  // removes no assets.
  if (auto old = FileUtils::shared().getStringFromFile(storage + manifestName)) previous = AssetsManifest::parse(*old, error);
  AssetsEvent failure;
  // A failed swap keeps the ready file, so a later call tries again.
  if (swapIn(storage, manifestName, previous ? &*previous : nullptr, *next, failure)) {
    log("assets: finished the interrupted update to version %s", next->version.c_str());
  } else {
    log("assets: could not finish the interrupted update: %s", failure.message.c_str());
  }
}

}  // namespace engine::detail
