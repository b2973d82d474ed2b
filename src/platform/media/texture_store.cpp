/*
 * Decodes pictures into textures, uploads them to a GPU on demand and cuts sprite sheets into
 * frames. A file goes from the search paths through Image to adopt(), which ties a Texture2D to
 * its TextureData by the backend handle; later requests come back through dataFor(), on which
 * pixelsFor() and gpuTextureFor() build. entries_ owns the data behind that raw handle, so the
 * handle is cleared whenever an entry goes. An uploader must be passed to releaseGpuTextures()
 * before it is destroyed, because the entries keep its bare address. The loader at the end shares
 * atlases between sheets through TextureCache.
 */
#include "platform/media/texture_store.h"

#include <cmath>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/media/image.h"
#include "platform/media/plist.h"
#include "platform/storage/file_utils.h"

namespace engine::media {

namespace {
// Far beyond any atlas a GPU takes; keeps offsets and source sizes sane as well.
constexpr float kMaxSheetCoordinate = 1 << 20;
}  // namespace

// The slash is kept so that a file name can be appended directly, as loadSpriteSheet() does.
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The store is allocated once and not deleted, so no destructor of it runs at exit, when uploaders
// or other globals may already be gone.
TextureStore& TextureStore::shared() {
  static TextureStore* store = new TextureStore();
  return *store;
}

// The GPU texture goes back to the uploader that made it, which must therefore still be alive. The
// backend handle is left alone; callers clear it themselves.
void TextureStore::freeData(TextureData& data) {
  if (data.gpu && data.gpuOwner) data.gpuOwner->destroy(data.gpu);
  data.gpu = nullptr;
  data.gpuOwner = nullptr;
  data.pixels.reset();
}

// The size is read before the pixels are moved away. Pixels stay when there is no file to decode
// again, when all are kept, or up to 262144 of them: a 512x512 file keeps its pixels, a 1024x512
// one drops them. The size_t cast makes the product wider than int on 64-bit targets.
Texture2D* TextureStore::adopt(const std::string& name, Pixels rgba, const std::string& source) {
  if (rgba.empty()) return nullptr;
  Texture2D* texture = Texture2D::create(name, Size(static_cast<float>(rgba.width), static_cast<float>(rgba.height)));
  if (!texture) return nullptr;
  auto data = std::make_unique<TextureData>();
  data->source = source;
  if (source.empty() || keepAllPixels_ || static_cast<size_t>(rgba.width) * rgba.height <= kKeepPixelLimit)
    data->pixels = std::make_unique<Pixels>(std::move(rgba));
  texture->setBackendHandle(data.get());
  // Moving the unique_ptr leaves the TextureData at the same address, so the handle set above
  // survives this move and any growth of the vector.
  entries_.push_back({RefPtr<Texture2D>(texture), std::move(data)});
  return texture;
}

// There is no lookup for an earlier load here: a second call decodes the file again and adds
// another entry, so sharing is up to the caller.
Texture2D* TextureStore::loadFile(const std::string& file, bool quietWhenMissing) {
  std::string path = FileUtils::shared().fullPathForFilename(file);
  if (path.empty()) {
    if (!quietWhenMissing) log("Texture: no picture \"%s\" along the search paths", file.c_str());
    return nullptr;
  }
  Image image;
  if (!image.initWithImageFile(path)) return nullptr;
  return adopt(file, image.takePixels(), path);
}

Texture2D* TextureStore::addImageData(const std::string& key, const uint8_t* data, size_t size) {
  Image image;
  if (!image.initWithImageData(data, size, "picture \"" + key + "\"")) return nullptr;
  // No source: bytes cannot be decoded again later, so their pixels stay.
  Texture2D* texture = adopt(key, image.takePixels(), "");
  if (texture) TextureCache::shared().addTexture(key, texture);
  return texture;
}

TextureData* TextureStore::dataFor(Texture2D* texture) {
  if (!texture) return nullptr;
  auto* data = static_cast<TextureData*>(texture->getBackendHandle());
  // The handle is an untyped pointer; the magic number tells the store's own data from a handle
  // set by someone else, which yields null.
  if (data) return data->magic == TextureData::kMagic ? data : nullptr;
  // Registered by size alone (headless set-up): try the file of that name once.
  const std::string& name = texture->getName();
  // A name that failed is remembered, so drawing the texture again does not search and decode each
  // time. A file that turns up later is noticed only after clear().
  if (name.empty() || failedNames_.count(name)) return nullptr;
  std::string path = FileUtils::shared().fullPathForFilename(name);
  Image image;
  if (path.empty()) {
    failedNames_.insert(name);
    return nullptr;
  }
  if (!image.initWithImageFile(path)) {
    failedNames_.insert(name);
    return nullptr;
  }
  auto owned = std::make_unique<TextureData>();
  owned->pixels = std::make_unique<Pixels>(image.takePixels());
  owned->source = path;
  texture->setBackendHandle(owned.get());
  TextureData* raw = owned.get();
  // From here the store holds a reference too, so the texture lives until collectUnused() or
  // clear() lets it go.
  entries_.push_back({RefPtr<Texture2D>(texture), std::move(owned)});
  return raw;
}

// Pixels decoded again stay in the data until gpuTextureFor() drops them, so the returned pointer
// is not one to keep across an upload.
const Pixels* TextureStore::pixelsFor(Texture2D* texture) {
  TextureData* data = dataFor(texture);
  if (!data) return nullptr;
  if (!data->pixels && !data->source.empty()) {
    Image image;
    if (!image.initWithImageFile(data->source)) {
      data->source.clear();  // logged once; drawn as nothing from now on
      return nullptr;
    }
    data->pixels = std::make_unique<Pixels>(image.takePixels());
  }
  return data->pixels.get();
}

// A texture has one GPU copy at a time: a request from a second uploader destroys the first one's
// copy and uploads anew. The refusal test comes before that, so an uploader that already refused
// the texture does not cost another its copy.
void* TextureStore::gpuTextureFor(Texture2D* texture, TextureUploader& uploader) {
  TextureData* data = dataFor(texture);
  if (!data) return nullptr;
  if (data->gpu && data->gpuOwner == &uploader) return data->gpu;
  if (data->refusedBy == &uploader) return nullptr;  // logged once, drawn as nothing
  if (data->gpu && data->gpuOwner) data->gpuOwner->destroy(data->gpu);
  data->gpu = nullptr;
  data->gpuOwner = nullptr;
  const Pixels* pixels = pixelsFor(texture);
  if (!pixels) return nullptr;
  data->gpu = uploader.upload(*pixels);
  if (!data->gpu) data->refusedBy = &uploader;
  if (data->gpu) {
    data->gpuOwner = &uploader;
    // Files can be decoded again; the GPU copy is the one that counts now.
    if (!data->source.empty() && !keepAllPixels_) data->pixels.reset();
  }
  return data->gpu;
}

void TextureStore::releaseGpuTextures(TextureUploader& uploader) {
  for (auto& e : entries_) {
    if (e.data->gpuOwner == &uploader) {
      uploader.destroy(e.data->gpu);
      e.data->gpu = nullptr;
      e.data->gpuOwner = nullptr;
    }
    // A later uploader may sit at the same address.
    if (e.data->refusedBy == &uploader) e.data->refusedBy = nullptr;
  }
}

// A count of one means that the store's own RefPtr is the last holder. Textures still in the
// autorelease pool are passed over, since the pool has a release of its own to make.
size_t TextureStore::collectUnused() {
  size_t before = entries_.size();
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i].texture->getReferenceCount() == 1 &&
        !AutoreleasePool::shared().contains(entries_[i].texture.get())) {
      freeData(*entries_[i].data);
      entries_[i].texture->setBackendHandle(nullptr);
      // The last entry fills the gap and i stays put, so the moved entry is examined next. Entry
      // order is not kept.
      entries_[i] = std::move(entries_.back());
      entries_.pop_back();
    } else {
      ++i;
    }
  }
  return before - entries_.size();
}

void TextureStore::clear() {
  for (auto& e : entries_) {
    freeData(*e.data);
    // Textures held elsewhere outlive the store's data. With a null handle, dataFor() treats them
    // like textures registered by size and tries the file of their name.
    e.texture->setBackendHandle(nullptr);
  }
  entries_.clear();
  failedNames_.clear();
}

// --- loader ---

Texture2D* MediaTextureLoader::loadTexture(const std::string& file) { return TextureStore::shared().loadFile(file, false); }

bool MediaTextureLoader::loadSpriteSheet(const std::string& plistFile, SpriteFrameCache& cache) {
  std::string path = FileUtils::shared().fullPathForFilename(plistFile);
  if (path.empty()) {
    log("SpriteSheet: no file \"%s\" along the search paths", plistFile.c_str());
    return false;
  }
  auto text = FileUtils::shared().getStringFromFile(path);
  Json::Value root;
  std::string error;
  if (!text || !parsePlist(*text, root, error) || !root.isObject()) {
    log("SpriteSheet: \"%s\" is not a property list (%s)", path.c_str(), text ? error.c_str() : "unreadable");
    return false;
  }
  const Json::Value& frames = root["frames"];
  const Json::Value& meta = root["metadata"];
  std::string atlasName;
  // Json::Value may only be indexed by key when it is an object or null, hence the type test
  // before the lookups.
  if (meta.isObject()) {
    if (meta["realTextureFileName"].isString()) atlasName = meta["realTextureFileName"].asString();
    else if (meta["textureFileName"].isString()) atlasName = meta["textureFileName"].asString();
  }
  if (atlasName.empty()) {
    // The usual fallback: the picture named like the sheet.
    atlasName = plistFile.substr(0, plistFile.find_last_of('.')) + ".png";
    // "ui/buttons.plist" has become "ui/buttons.png" and is cut to "buttons.png", since the folder
    // is put back below. Without a slash, npos + 1 wraps to 0 and the whole name stays.
    atlasName = atlasName.substr(atlasName.find_last_of('/') + 1);
  }
  if (!frames.isObject()) {
    log("SpriteSheet: \"%s\" has no \"frames\" dictionary", path.c_str());
    return false;
  }
  // The picture is looked for beside the resolved sheet. The full path is also the cache key, so
  // two sheets naming the same atlas share one texture.
  std::string atlasPath = folderOf(path) + atlasName;
  Texture2D* atlas = TextureCache::shared().getTextureForKey(atlasPath);
  if (!atlas) {
    // Quiet, because the log line below names the sheet as well.
    atlas = TextureStore::shared().loadFile(atlasPath, true);
    if (!atlas) {
      log("SpriteSheet: \"%s\" names the picture \"%s\", which cannot be loaded", path.c_str(), atlasName.c_str());
      return false;
    }
    TextureCache::shared().addTexture(atlasPath, atlas);
  }
  // The rectangle stays in atlas pixels, while offset and original size are divided by this
  // factor. At scale 2, an offset of (6, -4) becomes (3, -2).
  const float scale = Director::getInstance()->getContentScaleFactor();
  const Size atlasSize = atlas->getPixelSize();
  size_t added = 0;
  for (const std::string& name : frames.getMemberNames()) {
    const Json::Value& f = frames[name];
    // rect has no initial value and is read only once ok is true. Offset and source size default
    // to zero, so a sheet may omit them.
    float rect[4], offset[2] = {0, 0}, source[2] = {0, 0};
    bool rotated = false, ok = false;
    if (f.isObject()) {
      // The format is told by the keys a frame has, not by a number in the metadata. A key that is
      // present but does not parse rejects the frame.
      if (f["frame"].isString()) {  // formats 1 and 2
        ok = parsePlistRect(f["frame"].asString(), rect);
        if (f["offset"].isString()) ok = ok && parsePlistPair(f["offset"].asString(), offset);
        if (f["sourceSize"].isString()) ok = ok && parsePlistPair(f["sourceSize"].asString(), source);
        rotated = f["rotated"].isBool() && f["rotated"].asBool();
      } else if (f["textureRect"].isString()) {  // format 3
        ok = parsePlistRect(f["textureRect"].asString(), rect);
        if (f["spriteOffset"].isString()) ok = ok && parsePlistPair(f["spriteOffset"].asString(), offset);
        if (f["spriteSourceSize"].isString()) ok = ok && parsePlistPair(f["spriteSourceSize"].asString(), source);
        rotated = f["textureRotated"].isBool() && f["textureRotated"].asBool();
      } else if (f["width"].isNumeric()) {  // format 0
        rect[0] = f["x"].asFloat();
        rect[1] = f["y"].asFloat();
        rect[2] = f["width"].asFloat();
        rect[3] = f["height"].asFloat();
        ok = true;
      }
    }
    // Format 0 numbers pass through float and may overflow; NaN would slip past every bound below.
    if (ok)
      for (float v : {rect[0], rect[1], rect[2], rect[3], offset[0], offset[1], source[0], source[1]})
        ok = ok && std::isfinite(v) && std::fabs(v) <= kMaxSheetCoordinate;
    if (!ok || rect[2] <= 0 || rect[3] <= 0) {
      log("SpriteSheet: frame \"%s\" of \"%s\" is malformed; skipped", name.c_str(), path.c_str());
      continue;
    }
    // A rotated frame occupies its height across and its width down.
    float occupiedW = rotated ? rect[3] : rect[2], occupiedH = rotated ? rect[2] : rect[3];
    // A 30x50 frame at (10, 20) in a 64x64 atlas fits when rotated, reaching x 60 and y 50, but
    // not upright, where it would reach y 70. Touching the edge exactly is allowed.
    if (rect[0] < 0 || rect[1] < 0 || rect[0] + occupiedW > atlasSize.width || rect[1] + occupiedH > atlasSize.height) {
      log("SpriteSheet: frame \"%s\" of \"%s\" lies outside its %gx%g atlas; skipped", name.c_str(), path.c_str(),
          static_cast<double>(atlasSize.width), static_cast<double>(atlasSize.height));
      continue;
    }
    // Each axis falls back to the frame's own size when the sheet gives no positive source size.
    Size original(source[0] > 0 ? source[0] / scale : rect[2] / scale, source[1] > 0 ? source[1] / scale : rect[3] / scale);
    SpriteFrame* frame = SpriteFrame::create(atlas, Rect(rect[0], rect[1], rect[2], rect[3]), rotated,
                                             Vec2(offset[0] / scale, offset[1] / scale), original);
    if (!frame) continue;
    cache.addSpriteFrame(frame, name);
    ++added;
  }
  // Bad frames are skipped one by one, so a sheet with at least one good frame counts as loaded.
  if (added == 0) {
    log("SpriteSheet: \"%s\" holds no usable frame", path.c_str());
    return false;
  }
  return true;
}

}  // namespace engine::media
