#include "platform/net/assets_manager.h"

#include <fcntl.h>
#include <json/json.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/md5.h"
#include "platform/net/transfer.h"
#include "platform/storage/file_utils.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Work folders inside the storage folder: same file system, so staged files move into
// place with a rename. No asset may live under them.
const char* kStagingDir = ".mzo-update";
const char* kDownloadDir = ".mzo-update-tmp";
// The new manifest, written before the first staged file moves: while it exists a swap is
// under way, and an interrupted one is finished at the next update.
const char* kReadyFile = ".mzo-update.ready";

bool isHex32(std::string& md5) {
  if (md5.size() != 32) return false;
  for (char& c : md5) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

bool isReservedPath(const std::string& path) {
  std::string first = path.substr(0, path.find('/'));
  return first == kStagingDir || first == kDownloadDir || first == kReadyFile;
}

bool isNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Compares digit strings of any length by value: -1, 0 or 1.
int compareNumbers(const std::string& a, const std::string& b) {
  size_t za = std::min(a.find_first_not_of('0'), a.size()), zb = std::min(b.find_first_not_of('0'), b.size());
  size_t la = a.size() - za, lb = b.size() - zb;
  if (la != lb) return la < lb ? -1 : 1;
  int c = a.compare(za, la, b, zb, lb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::vector<std::string> splitDots(const std::string& s) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, '.')) parts.push_back(part);
  return parts;
}

struct Writer {
  int fd = -1;
  std::string error;
  bool write(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = std::strerror(errno);
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
};

bool moveInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  if (fs::is_directory(to, ec)) {
    error = to + " is a directory";
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

AssetsEvent ev(AssetsEvent::Code code, std::string assetId, std::string message = "") {
  AssetsEvent e;
  e.code = code;
  e.assetId = std::move(assetId);
  e.message = std::move(message);
  return e;
}

}  // namespace

// Moves the staged files into the storage folder, removes the assets the new manifest
// dropped, then writes the new local manifest. Safe to run again after an interruption.
static bool swapIn(const std::string& storage, const std::string& manifestName, const AssetsManifest* previous,
                   const AssetsManifest& next, AssetsEvent& failure) {
  const std::string staging = storage + kStagingDir + "/";
  auto& files = FileUtils::shared();
  if (!files.writeStringToFile(next.toJson(), storage + kReadyFile)) {
    failure = ev(AssetsEvent::Code::ErrorUpdating, AssetsManager::kManifestId, "cannot write " + storage + kReadyFile);
    return false;
  }
  std::error_code ec;
  std::vector<fs::path> staged;
  if (fs::is_directory(staging, ec))
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) staged.push_back(it->path());
  std::string error;
  for (const auto& path : staged) {
    std::string rel = fs::relative(path, staging).string();
    if (!moveInto(path.string(), storage + rel, error)) {
      failure = ev(AssetsEvent::Code::ErrorUpdating, rel, error);
      return false;
    }
  }
  if (previous)
    for (const auto& [path, asset] : previous->assets)
      if (!asset.zip && !next.assets.count(path)) fs::remove(storage + path, ec);
  if (!files.writeStringToFile(next.toJson(), storage + manifestName)) {
    failure = ev(AssetsEvent::Code::ErrorUpdating, AssetsManager::kManifestId, "cannot write the local manifest");
    return false;
  }
  fs::remove_all(staging, ec);
  fs::remove_all(storage + kDownloadDir, ec);
  fs::remove(storage + kReadyFile, ec);
  return true;
}

// Finishes a swap that a killed process left half done, so the storage folder never stays
// a mix of two versions.
static void rollForward(const std::string& storage, const std::string& manifestName) {
  auto text = FileUtils::shared().getStringFromFile(storage + kReadyFile);
  if (!text) return;
  std::string error;
  auto next = AssetsManifest::parse(*text, error);
  std::error_code ec;
  if (!next) {
    log("assets: dropped an unreadable interrupted update: %s", error.c_str());
    fs::remove(storage + kReadyFile, ec);
    return;
  }
  std::optional<AssetsManifest> previous;
  if (auto old = FileUtils::shared().getStringFromFile(storage + manifestName)) previous = AssetsManifest::parse(*old, error);
  AssetsEvent failure;
  if (swapIn(storage, manifestName, previous ? &*previous : nullptr, *next, failure)) {
    log("assets: finished the interrupted update to version %s", next->version.c_str());
  } else {
    log("assets: could not finish the interrupted update: %s", failure.message.c_str());
  }
}

std::optional<AssetsManifest> AssetsManifest::parse(const std::string& text, std::string& error) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string parseErrors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors)) {
      error = "not JSON: " + parseErrors;
      while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
      return std::nullopt;
    }
    if (!root.isObject()) {
      error = "not a JSON object";
      return std::nullopt;
    }
    AssetsManifest m;
    const Json::Value& version = root["version"];
    if (!version.isString() || version.asString().empty()) {
      error = "\"version\" must be a non-empty string";
      return std::nullopt;
    }
    m.version = version.asString();
    for (auto [field, out] : {std::pair{"packageUrl", &m.packageUrl}, std::pair{"remoteManifestUrl", &m.remoteManifestUrl}}) {
      const Json::Value& v = root[field];
      if (!v.isString() || !isHttpUrl(v.asString())) {
        error = std::string("\"") + field + "\" must be an http or https URL";
        return std::nullopt;
      }
      *out = v.asString();
    }
    const Json::Value& assets = root["assets"];
    if (!assets.isNull() && !assets.isObject()) {
      error = "\"assets\" must be an object";
      return std::nullopt;
    }
    if (assets.isObject()) {
      for (const auto& path : assets.getMemberNames()) {
        const Json::Value& entry = assets[path];
        if (!FileUtils::isSafeName(path, true) || isReservedPath(path)) {
          error = "asset path \"" + path + "\" is not allowed";
          return std::nullopt;
        }
        if (!entry.isObject() || !entry["md5"].isString()) {
          error = "asset \"" + path + "\" needs an \"md5\" string";
          return std::nullopt;
        }
        Asset asset;
        asset.path = path;
        asset.md5 = entry["md5"].asString();
        if (!isHex32(asset.md5)) {
          error = "asset \"" + path + "\" has a malformed md5";
          return std::nullopt;
        }
        const Json::Value& zip = entry["zip"];
        if (!zip.isNull() && !zip.isBool()) {
          error = "asset \"" + path + "\": \"zip\" must be true or false";
          return std::nullopt;
        }
        asset.zip = zip.isBool() && zip.asBool();
        m.assets[path] = std::move(asset);
      }
    }
    return m;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string AssetsManifest::toJson() const {
  Json::Value root(Json::objectValue);
  root["version"] = version;
  root["packageUrl"] = packageUrl;
  root["remoteManifestUrl"] = remoteManifestUrl;
  Json::Value list(Json::objectValue);
  for (const auto& [path, asset] : assets) {
    Json::Value entry(Json::objectValue);
    entry["md5"] = asset.md5;
    if (asset.zip) entry["zip"] = true;
    list[path] = entry;
  }
  root["assets"] = list;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  return Json::writeString(writer, root) + "\n";
}

bool isVersionNewer(const std::string& a, const std::string& b) {
  auto pa = splitDots(a), pb = splitDots(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    if (i >= pa.size()) return false;
    if (i >= pb.size()) return true;
    if (isNumber(pa[i]) && isNumber(pb[i])) {
      if (int c = compareNumbers(pa[i], pb[i])) return c > 0;
    } else if (pa[i] != pb[i]) {
      return pa[i] > pb[i];
    }
  }
  return false;
}

const char* assetsEventCodeName(AssetsEvent::Code code) {
  switch (code) {
    case AssetsEvent::Code::NoLocalManifest: return "no local manifest";
    case AssetsEvent::Code::ManifestDownloadFailed: return "manifest download failed";
    case AssetsEvent::Code::ManifestParseFailed: return "manifest parse failed";
    case AssetsEvent::Code::NewVersionFound: return "new version found";
    case AssetsEvent::Code::AlreadyUpToDate: return "already up to date";
    case AssetsEvent::Code::UpdateProgression: return "update progression";
    case AssetsEvent::Code::AssetUpdated: return "asset updated";
    case AssetsEvent::Code::ErrorUpdating: return "error updating";
    case AssetsEvent::Code::UpdateFinished: return "update finished";
    case AssetsEvent::Code::UpdateFailed: return "update failed";
    case AssetsEvent::Code::DecompressionError: return "decompression error";
  }
  return "?";
}

struct AssetsManager::Shared {
  AssetsManager* owner = nullptr;
  bool alive = true;  // game thread only
  std::function<void(const AssetsEvent&)> callback;
};

// Everything one run of the worker needs; the game-thread state is only touched through
// posted closures.
struct AssetsManager::Job {
  std::string storage;
  std::string manifestName;
  Limits limits;
  AssetsManifest local;
  std::optional<AssetsManifest> remote;  // known on a retry
  std::vector<std::string> only;         // a retry's failed assets
  bool retry = false;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<std::atomic<bool>> cancel;

  std::string staging() const { return storage + kStagingDir + "/"; }
  std::string downloads() const { return storage + kDownloadDir + "/"; }

  void emit(AssetsEvent event) {
    if (event.code == AssetsEvent::Code::ErrorUpdating || event.code == AssetsEvent::Code::DecompressionError ||
        event.code == AssetsEvent::Code::ManifestDownloadFailed || event.code == AssetsEvent::Code::ManifestParseFailed ||
        event.code == AssetsEvent::Code::UpdateFailed) {
      log("assets: %s%s%s: %s", assetsEventCodeName(event.code), event.assetId.empty() ? "" : " for ",
          event.assetId.c_str(), event.message.c_str());
    }
    runOnGameThread([shared = shared, event = std::move(event)] {
      if (!shared->alive) return;
      if (auto cb = shared->callback) cb(event);
    });
  }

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

  // Downloads url into a temporary file, checking its MD5 on the way.
  bool fetchFile(detail::Transfer& transfer, const std::string& url, const std::string& id, const std::string& target,
                 const std::string* md5, float doneBefore, float total, AssetsEvent& failure) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    Writer out;
    out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) {
      failure = ev(AssetsEvent::Code::ErrorUpdating, id, "cannot create " + target + ": " + std::strerror(errno));
      return false;
    }
    Md5 digest;
    detail::TransferRequest request;
    request.url = url;
    detail::TransferLimits transferLimits;
    transferLimits.connectTimeoutMs = limits.connectTimeoutMs;
    transferLimits.totalTimeoutMs = 0;
    transferLimits.stallSeconds = limits.stallSeconds;
    transferLimits.maxBytes = limits.maxAssetBytes;
    auto lastPost = std::chrono::steady_clock::now();
    auto result = transfer.perform(
        request, transferLimits,
        [&](const char* data, size_t size) {
          digest.update(data, size);
          return out.write(data, size);
        },
        [&](int64_t received, int64_t expected) {
          auto now = std::chrono::steady_clock::now();
          if (expected <= 0 || now - lastPost < std::chrono::milliseconds(100)) return;
          lastPost = now;
          AssetsEvent e = ev(AssetsEvent::Code::UpdateProgression, id);
          e.percentByFile = 100.0f * static_cast<float>(received) / static_cast<float>(expected);
          e.percent = 100.0f * (doneBefore + e.percentByFile / 100.0f) / total;
          emit(std::move(e));
        },
        cancel.get());
    bool ok = result.completed && result.status >= 200 && result.status <= 299;
    if (ok && ::fsync(out.fd) != 0) {
      out.error = std::strerror(errno);
      ok = false;
    }
    ::close(out.fd);
    if (!ok) {
      std::string why = !result.completed ? result.error : out.error.empty() ? "HTTP status " + std::to_string(result.status) : out.error;
      failure = ev(AssetsEvent::Code::ErrorUpdating, id, "download of " + url + " failed: " + why);
      failure.errorCode = result.completed ? static_cast<int>(result.status) : result.curlCode;
      ::unlink(target.c_str());
      return false;
    }
    if (md5) {
      std::string got = digest.finishHex();
      if (got != *md5) {
        failure = ev(AssetsEvent::Code::ErrorUpdating, id, "md5 mismatch: expected " + *md5 + ", got " + got);
        ::unlink(target.c_str());
        return false;
      }
    }
    return true;
  }

  // Unpacks a verified zip into the staging folder; entry names are as untrusted as asset paths.
  bool unpack(const std::string& zipPath, const std::string& id, AssetsEvent& failure) {
    auto fail = [&](std::string message) {
      failure = ev(AssetsEvent::Code::DecompressionError, id, std::move(message));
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
    struct Closer {
      zip_t* a;
      ~Closer() { zip_discard(a); }
    } closer{archive};
    zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<std::pair<zip_uint64_t, std::string>> files;
    uint64_t unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return fail("unreadable entry " + std::to_string(i));
      std::string name = st.name;
      bool isDir = !name.empty() && name.back() == '/';
      std::string checked = isDir ? name.substr(0, name.size() - 1) : name;
      if (!FileUtils::isSafeName(checked, true) || isReservedPath(checked)) return fail("entry \"" + name + "\" would leave the storage folder");
      if (isDir) continue;
      unpacked += (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
      if (unpacked > static_cast<uint64_t>(limits.maxUnpackedBytes)) return fail("the archive unpacks to more than the limit");
      files.emplace_back(static_cast<zip_uint64_t>(i), name);
    }
    // The sizes above are what the archive claims; the bytes actually inflated are counted too.
    uint64_t inflated = 0;
    std::vector<std::string> written;
    auto undo = [&] {
      for (const auto& p : written) ::unlink(p.c_str());
    };
    for (const auto& [index, name] : files) {
      if (cancelled()) {
        undo();
        return fail("cancelled");
      }
      std::string target = staging() + name;
      std::error_code ec;
      fs::create_directories(fs::path(target).parent_path(), ec);
      zip_file_t* entry = zip_fopen_index(archive, index, 0);
      if (!entry) {
        undo();
        return fail("cannot read entry \"" + name + "\": " + zip_strerror(archive));
      }
      Writer out;
      out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out.fd < 0) {
        zip_fclose(entry);
        undo();
        return fail("cannot create " + target + ": " + std::strerror(errno));
      }
      written.push_back(target);
      char buffer[64 * 1024];
      zip_int64_t n;
      bool ok = true;
      // libzip checks each entry's CRC when its last byte is read, failing the read.
      while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) {
        inflated += static_cast<uint64_t>(n);
        if (inflated > static_cast<uint64_t>(limits.maxUnpackedBytes)) {
          zip_fclose(entry);
          ::close(out.fd);
          undo();
          return fail("the archive unpacks to more than the limit");
        }
        if (!out.write(buffer, static_cast<size_t>(n))) {
          ok = false;
          break;
        }
      }
      std::string readError = n < 0 ? zip_file_strerror(entry) : "";
      zip_fclose(entry);
      ::close(out.fd);
      if (!ok || n < 0) {
        undo();
        return fail("entry \"" + name + "\": " + (ok ? readError : out.error));
      }
    }
    return true;
  }

  bool swap(const AssetsManifest& next, AssetsEvent& failure) {
    return swapIn(storage, manifestName, &local, next, failure);
  }

  void run() {
    detail::Transfer transfer;
    AssetsManifest next;
    if (retry) {
      next = *remote;
    } else {
      std::error_code ec;
      fs::remove_all(staging(), ec);
      fs::remove_all(downloads(), ec);
      std::string body;
      detail::TransferRequest request;
      request.url = local.remoteManifestUrl;
      detail::TransferLimits manifestLimits;
      manifestLimits.connectTimeoutMs = limits.connectTimeoutMs;
      manifestLimits.stallSeconds = limits.stallSeconds;
      manifestLimits.maxBytes = limits.maxManifestBytes;
      auto result = transfer.perform(
          request, manifestLimits,
          [&](const char* data, size_t size) {
            body.append(data, size);
            return true;
          },
          [&](int64_t received, int64_t expected) {
            if (expected <= 0) return;
            AssetsEvent e = ev(AssetsEvent::Code::UpdateProgression, kManifestId);
            e.percentByFile = 100.0f * static_cast<float>(received) / static_cast<float>(expected);
            emit(std::move(e));
          },
          cancel.get());
      if (cancelled()) return;
      if (!result.completed || result.status < 200 || result.status > 299) {
        AssetsEvent e = ev(AssetsEvent::Code::ManifestDownloadFailed, kManifestId,
                      local.remoteManifestUrl + ": " + (result.completed ? "HTTP status " + std::to_string(result.status) : result.error));
        e.errorCode = result.completed ? static_cast<int>(result.status) : result.curlCode;
        finish(State::Failed, {}, std::nullopt, std::nullopt);
        emit(std::move(e));
        return;
      }
      std::string error;
      auto parsed = AssetsManifest::parse(body, error);
      if (!parsed) {
        finish(State::Failed, {}, std::nullopt, std::nullopt);
        emit(ev(AssetsEvent::Code::ManifestParseFailed, kManifestId, error));
        return;
      }
      next = std::move(*parsed);
      if (!isVersionNewer(next.version, local.version)) {
        finish(State::UpToDate, {}, std::nullopt, std::nullopt);
        AssetsEvent e = ev(AssetsEvent::Code::AlreadyUpToDate, kManifestId, "version " + local.version);
        e.percent = 100;
        emit(std::move(e));
        return;
      }
      emit(ev(AssetsEvent::Code::NewVersionFound, kManifestId, local.version + " -> " + next.version));
    }

    std::vector<const AssetsManifest::Asset*> todo;
    if (retry) {
      for (const auto& path : only)
        if (auto it = next.assets.find(path); it != next.assets.end()) todo.push_back(&it->second);
    } else {
      for (const auto& [path, asset] : next.assets) {
        auto old = local.assets.find(path);
        if (old == local.assets.end() || old->second.md5 != asset.md5 || old->second.zip != asset.zip) todo.push_back(&asset);
      }
    }

    std::vector<std::string> failed;
    const float total = static_cast<float>(std::max<size_t>(todo.size(), 1));
    for (size_t i = 0; i < todo.size(); ++i) {
      if (cancelled()) return;
      const auto& asset = *todo[i];
      std::string temp = downloads() + std::to_string(i) + ".part";
      AssetsEvent failure;
      bool ok = fetchFile(transfer, detail::joinUrl(next.packageUrl, asset.path), asset.path, temp, &asset.md5,
                          static_cast<float>(i), total, failure);
      if (cancelled()) return;
      if (ok && asset.zip) {
        ok = unpack(temp, asset.path, failure);
        ::unlink(temp.c_str());
      } else if (ok) {
        std::string error;
        ok = moveInto(temp, staging() + asset.path, error);
        if (!ok) failure = ev(AssetsEvent::Code::ErrorUpdating, asset.path, error);
      }
      if (!ok) {
        failed.push_back(asset.path);
        emit(std::move(failure));
        continue;
      }
      AssetsEvent progress = ev(AssetsEvent::Code::UpdateProgression, asset.path);
      progress.percentByFile = 100;
      progress.percent = 100.0f * static_cast<float>(i + 1) / total;
      emit(std::move(progress));
      emit(ev(AssetsEvent::Code::AssetUpdated, asset.path));
    }

    if (!failed.empty()) {
      std::string message = std::to_string(failed.size()) + " of " + std::to_string(todo.size()) + " assets failed";
      finish(State::FailedToUpdate, std::move(failed), next, std::nullopt);
      emit(ev(AssetsEvent::Code::UpdateFailed, "", message));
      return;
    }
    AssetsEvent failure;
    if (!swap(next, failure)) {
      emit(std::move(failure));
      finish(State::FailedToUpdate, {}, next, std::nullopt);
      emit(ev(AssetsEvent::Code::UpdateFailed, "", "the new assets could not be moved into place"));
      return;
    }
    finish(State::Updated, {}, std::nullopt, next);
    AssetsEvent done = ev(AssetsEvent::Code::UpdateFinished, kManifestId, "version " + next.version);
    done.percent = 100;
    emit(std::move(done));
  }
};

AssetsManager::AssetsManager(std::string manifestName, std::string storagePath)
    : manifestName_(std::move(manifestName)),
      storage_(std::move(storagePath)),
      shared_(std::make_shared<Shared>()),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {
  if (!storage_.empty() && storage_.back() != '/') storage_ += '/';
  shared_->owner = this;
}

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
  worker_ = std::thread([job = std::move(job)] { job->run(); });
}

void AssetsManager::update() {
  if (state_ == State::Updating) {
    log("assets: update of %s already running", manifestName_.c_str());
    return;
  }
  rollForward(storage_, manifestName_);
  // The copy a previous update wrote wins unless the game now ships a newer one.
  std::optional<AssetsManifest> stored, bundled;
  std::string error;
  auto& files = FileUtils::shared();
  if (auto text = files.getStringFromFile(storage_ + manifestName_)) {
    stored = AssetsManifest::parse(*text, error);
    if (!stored) log("assets: stored manifest %s%s ignored: %s", storage_.c_str(), manifestName_.c_str(), error.c_str());
  }
  std::string shipped = files.fullPathForFilename(manifestName_);
  if (!shipped.empty() && shipped != storage_ + manifestName_) {
    if (auto text = files.getStringFromFile(shipped)) {
      bundled = AssetsManifest::parse(*text, error);
      if (!bundled) log("assets: manifest %s ignored: %s", shipped.c_str(), error.c_str());
    }
  }
  if (stored && bundled && isVersionNewer(bundled->version, stored->version)) stored.reset();
  local_ = stored ? stored : bundled;
  if (!local_) {
    state_ = State::Failed;
    auto job = std::make_unique<Job>();
    job->shared = shared_;
    job->cancel = cancel_;
    job->emit(ev(AssetsEvent::Code::NoLocalManifest, kManifestId, "no usable manifest named " + manifestName_));
    return;
  }
  auto job = std::make_unique<Job>();
  job->local = *local_;
  start(std::move(job));
}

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
