#include "ui/sprite_x.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <json/reader.h>
#include <json/writer.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/picture_format.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"

using namespace engine;

std::string CCSpriteX::downloadFolder() { return FileUtils::shared().getWritablePath() + "caches/"; }

CCSpriteX* CCSpriteX::create(const std::string& placeholder, const std::string& url, const std::string& fileName,
                             bool placeholderIsFrame, bool useCache) {
  return createAutoreleased<CCSpriteX>(placeholder, url, fileName, placeholderIsFrame, useCache);
}

bool CCSpriteX::init(const std::string& placeholder, const std::string& url, const std::string& fileName,
                     bool placeholderIsFrame, bool useCache) {
  if (!(placeholderIsFrame ? initWithSpriteFrameName(placeholder) : initWithFile(placeholder))) return false;
  placeholder_ = placeholder;
  // Taken before any download replaces the picture, so it is the placeholder's own size.
  box_ = getContentSize();
  placeholderIsFrame_ = placeholderIsFrame;
  url_ = url;
  fileName_ = fileName;
  if (!fileName_.empty() && !FileUtils::isSafeName(fileName_)) {
    log("CCSpriteX: refusing the file name \"%s\"; the placeholder stays", fileName_.c_str());
    fileName_.clear();
  }
  // Cache entries live in the settings store under the picture's name.
  if (keys::isRegistered(fileName_)) {
    log("CCSpriteX: refusing the file name \"%s\": it is a settings key; the placeholder stays", fileName_.c_str());
    fileName_.clear();
  }
  useCache_ = useCache;
  self_ = std::make_shared<CCSpriteX*>(this);

  auto& files = FileUtils::shared();
  folder_ = downloadFolder();
  // A failure here is logged and init goes on, so the node can still show its placeholder.
  if (!files.isDirectoryExist(folder_) && !files.createDirectory(folder_))
    log("CCSpriteX: cannot create \"%s\"", folder_.c_str());
  const auto& paths = files.getSearchPaths();
  // Cached pictures are looked up by bare file name, which needs the folder among the search
  // paths. The check before it stops each new sprite from adding the same folder again.
  if (std::find(paths.begin(), paths.end(), folder_) == paths.end()) files.addSearchPath(folder_);
  return true;
}

CCSpriteX::~CCSpriteX() {
  // A download callback may already have locked the shared pointer; it then reads null here
  // instead of a dangling node.
  if (self_) *self_ = nullptr;
}

void CCSpriteX::onExit() {
  // Replaces the callback set by fecth with an empty one. A node that returns to the screen needs
  // a new fecth to hear about a download.
  if (!fileName_.empty()) UtilUi::setDownFileCallback(fileName_, {});
  Sprite::onExit();
}

void CCSpriteX::fecth(Completion callback) {
  // With no usable file name nothing is fetched and the callback is not called.
  if (fileName_.empty()) return;
  completion_ = std::move(callback);
  std::string target = folder_ + fileName_;
  // fileName_ serves as both key and output, so a hit replaces it with the stored path. That works
  // because _isCached writes the path after its last use of the key.
  if (useCache_ && _isCached(fileName_, fileName_)) {
    redrawMe();
    if (completion_) completion_(fileName_, true);
    return;
  }
  std::weak_ptr<CCSpriteX*> weak = self_;
  // Registered before the download starts, so that even one ending at once finds its callback.
  UtilUi::setDownFileCallback(fileName_, [weak](bool ok, const std::string& id) {
    auto self = weak.lock();
    if (self && *self) (*self)->_onFecthCallback(ok, id);
  });
  UtilUi::downFile(url_, fileName_, target);
}

void CCSpriteX::_onFecthCallback(bool success, const std::string& name) {
  // The name is captured by value because the action may run after this call has returned.
  runAction(CallFunc::create([this, success, name] {
    if (completion_) completion_(name, success);
    // Only PNG and JPEG from outside: no other decoder sees downloaded bytes.
    if (success && pictureFormatOfFile(folder_ + name) == PictureFormat::Unknown) {
      log("CCSpriteX: \"%s\" is neither PNG nor JPEG; dropped, the placeholder stays", name.c_str());
      std::error_code ec;
      // The error_code form does not throw; a file that cannot be removed is left, but gets no
      // cache entry.
      std::filesystem::remove(folder_ + name, ec);
      return;
    }
    if (success) {
      redrawMe();
      if (useCache_) _cache(name, name);
    }
  }));
}

void CCSpriteX::redrawMe() {
  runAction(CallFunc::create([this] { _redrawMe(); }));
}

void CCSpriteX::_redrawMe() {
  auto& textures = TextureCache::shared();
  // A file fetched again under the same name must be read again, not taken from memory.
  if (textures.getLoader()) textures.removeTextureForKey(fileName_);
  Texture2D* texture = textures.addImage(fileName_);
  // A picture that cannot be loaded leaves the present one in place.
  if (!texture) return;
  Size box = box_;
  RefPtr<Texture2D> keep(texture);
  setTexture(texture);
  Size size = getContentSize();
  if (size.width <= 0 || size.height <= 0) return;
  // The smaller ratio keeps the whole picture inside the box: for a box of 100 x 50 and a picture
  // of 400 x 100 it is min(0.25, 0.5) = 0.25, giving 100 x 25. The check above prevents a division
  // by zero.
  setScale(std::min(box.width / size.width, box.height / size.height));
}

void CCSpriteX::_cache(const std::string& key, const std::string& path) {
  Json::Value entry(Json::objectValue);
  entry["path"] = path;
  // Stored as text, the form in which _isCached expects to read it back.
  entry["ts"] = UtilUi::int2Str(UtilUi::getREALTIME());
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  auto& store = UserDefaultSQL::store();
  store.setString(key, Json::writeString(writer, entry));
  store.flush();
}

bool CCSpriteX::_isCached(const std::string& key, std::string& path) {
  auto& store = UserDefaultSQL::store();
  std::string text = store.getString(key, "");
  if (text.empty()) return false;
  Json::Value entry;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
  bool parsed = false;
  try {
    parsed = parser->parse(text.data(), text.data() + text.size(), &entry, &errors);
  } catch (const std::exception&) {  // jsoncpp throws past its nesting limit
    parsed = false;
  }
  if (!parsed || !entry.isObject()) {
    log("CCSpriteX: cache entry \"%s\" is not JSON; treated as absent", key.c_str());
    return false;
  }
  std::string stored = entry["path"].isString() ? entry["path"].asString() : std::string();
  int64_t ts = UtilUi::atollEx(entry["ts"].isString() ? entry["ts"].asString() : std::string());
  // Compared this way round, a damaged "ts" near the 64-bit limit cannot overflow.
  // The store is outside input too: a path that would leave the cache folder is no entry.
  if (!stored.empty() && !FileUtils::isSafeName(stored)) stored.clear();
  bool fresh = ts >= UtilUi::getREALTIME() - kFreshSeconds;
  if (fresh && !stored.empty() && !FileUtils::shared().fullPathForFilename(stored).empty()) {
    path = stored;
    return true;
  }
  store.setString(key, "");
  store.flush();
  return false;
}
