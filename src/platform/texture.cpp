/*
 * Keeps textures and sprite frames by name, and counts the textures that are alive. A texture
 * enters the live count and set when it is constructed and leaves them in its destructor, while
 * init sets its share of the byte total. TextureCache answers from its map and turns to the loader
 * for unknown files; SpriteFrameCache gets a frame's texture through that same path and asks the
 * loader for whole sheets. Both caches hold references but hand out plain pointers, so a caller
 * that keeps an object past its removal must retain it.
 */
#include "platform/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "platform/director.h"
#include "platform/log.h"

namespace engine {

namespace {
std::atomic<size_t> g_liveTextures{0};
std::atomic<uint64_t> g_liveTextureBytes{0};
std::mutex g_liveMutex;
// Allocated once and not deleted, so textures destroyed while the process is shutting down can
// still erase themselves from it.
std::unordered_set<const Texture2D*>& liveSet() {
  static auto* set = new std::unordered_set<const Texture2D*>();
  return *set;
}
}  // namespace

Texture2D::Texture2D() {
  g_liveTextures.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_liveMutex);
  liveSet().insert(this);
}

// Copies the set under the lock; the pointers hold no reference, and their order is unspecified.
std::vector<const Texture2D*> Texture2D::liveTextures() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  return {liveSet().begin(), liveSet().end()};
}

size_t Texture2D::liveCount() { return g_liveTextures.load(std::memory_order_relaxed); }

uint64_t Texture2D::liveBytes() { return g_liveTextureBytes.load(std::memory_order_relaxed); }

Texture2D* Texture2D::create(const std::string& name, const Size& pixelSize) {
  return createAutoreleased<Texture2D>(name, pixelSize);
}

bool Texture2D::init(const std::string& name, const Size& pixelSize) {
  if (pixelSize.width < 0 || pixelSize.height < 0) return false;
  name_ = name;
  pixelSize_ = pixelSize;
  // Takes back the old share before adding the new one, so a second init does not count the
  // texture twice; on the first call bytes_ is 0.
  g_liveTextureBytes.fetch_sub(bytes_, std::memory_order_relaxed);
  const double pixels = static_cast<double>(pixelSize.width) * static_cast<double>(pixelSize.height);
  // A 1024 × 512 texture counts 524288 × 4 = 2097152 bytes. The limit keeps the cast within range;
  // a product that is not finite or reaches 1e15 counts as 0.
  bytes_ = std::isfinite(pixels) && pixels < 1e15 ? static_cast<uint64_t>(pixels) * 4 : 0;
  g_liveTextureBytes.fetch_add(bytes_, std::memory_order_relaxed);
  return true;
}

Texture2D::~Texture2D() {
  if (backendHandle_ && backendRelease_) backendRelease_(backendHandle_);
  g_liveTextureBytes.fetch_sub(bytes_, std::memory_order_relaxed);
  g_liveTextures.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_liveMutex);
  liveSet().erase(this);
}

void Texture2D::setBackendHandle(void* handle, BackendRelease release) {
  void* old = backendHandle_;
  BackendRelease oldRelease = backendRelease_;
  // State first: a release function that looks at this texture sees the new handle.
  backendHandle_ = handle;
  backendRelease_ = release;
  if (old && oldRelease && old != handle) oldRelease(old);
}

Size Texture2D::getContentSize() const {
  float f = Director::getInstance()->getContentScaleFactor();
  return {pixelSize_.width / f, pixelSize_.height / f};
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
  return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
  if (!texture) return false;
  texture_ = texture;
  // Paired with the release in the destructor; a null texture has already returned above, so the
  // destructor then finds texture_ null.
  texture_->retain();
  rect_ = rect;
  rotated_ = rotated;
  offset_ = offset;
  // Only the width decides: the default empty size means an untrimmed frame, which takes the
  // rectangle's size.
  originalSize_ = originalSize.width > 0 ? originalSize : rect.size;
  return true;
}

SpriteFrame::~SpriteFrame() {
  if (texture_) texture_->release();
}

TextureCache& TextureCache::shared() {
  static TextureCache* cache = new TextureCache();
  return *cache;
}

Texture2D* TextureCache::registerTexture(const std::string& name, const Size& pixelSize) {
  Texture2D* texture = Texture2D::create(name, pixelSize);
  if (texture) textures_[name] = texture;
  return texture;
}

std::vector<std::string> TextureCache::names() const {
  std::vector<std::string> out;
  out.reserve(textures_.size());
  for (const auto& [name, texture] : textures_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

void TextureCache::addTexture(const std::string& name, Texture2D* texture) {
  // A null texture is ignored, leaving an entry already under that name in place.
  if (texture) textures_[name] = texture;
}

Texture2D* TextureCache::addImage(const std::string& file) {
  if (Texture2D* t = getTextureForKey(file)) return t;
  // An empty name gives up before the loader and without a log line.
  if (file.empty()) return nullptr;
  // Held here: a loader may swap the installed one while it works.
  if (std::shared_ptr<TextureLoader> loader = loader_) {
    if (Texture2D* t = loader->loadTexture(file)) {
      textures_[file] = t;
      return t;
    }
    if (loader->reportsFailures()) return nullptr;
  }
  log("TextureCache: no picture \"%s\"", file.c_str());
  return nullptr;
}

Texture2D* TextureCache::getTextureForKey(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTextureForKey(const std::string& name) { textures_.erase(name); }
void TextureCache::removeAllTextures() { textures_.clear(); }

SpriteFrameCache& SpriteFrameCache::shared() {
  static SpriteFrameCache* cache = new SpriteFrameCache();
  return *cache;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (!frame) return;
  // The frame takes the newest name; if it was added under another one before, that key still
  // finds it.
  frame->setName(name);
  frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::registerFrame(const std::string& name, const std::string& textureName, const Rect& rect,
                                             bool rotated, Vec2 offset, Size originalSize) {
  Texture2D* texture = TextureCache::shared().addImage(textureName);
  if (!texture) return nullptr;
  SpriteFrame* frame = SpriteFrame::create(texture, rect, rotated, offset, originalSize);
  addSpriteFrame(frame, name);
  return frame;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistFile) {
  if (isSpriteFramesWithFileLoaded(plistFile)) return true;
  TextureLoader* loader = TextureCache::shared().getLoader();
  if (!loader || !loader->loadSpriteSheet(plistFile, *this)) {
    if (!loader || !loader->reportsFailures()) log("SpriteFrameCache: no sprite sheet \"%s\"", plistFile.c_str());
    return false;
  }
  // Recorded only on success, so a sheet that failed is tried again at the next call.
  loadedSheets_.push_back(plistFile);
  return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistFile) const {
  return std::find(loadedSheets_.begin(), loadedSheets_.end(), plistFile) != loadedSheets_.end();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

// Both lists go together: with a sheet still marked as loaded, addSpriteFramesWithFile would
// return true without bringing its frames back.
void SpriteFrameCache::removeAllSpriteFrames() {
  frames_.clear();
  loadedSheets_.clear();
}

}  // namespace engine
