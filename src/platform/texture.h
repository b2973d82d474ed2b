#pragma once
// Textures as handles with a size, and the registries that name them. The headless runtime
// knows only what is registered (name → size; frame name → texture, rectangle, rotation,
// offset); a TextureLoader (the media backend) fills the registries from real files.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"
#include "platform/ref.h"

namespace engine {

class Texture2D : public Ref {
 public:
  // Frees a backend handle; must not throw.
  using BackendRelease = void (*)(void* handle);

  static Texture2D* create(const std::string& name, const Size& pixelSize);
  Texture2D();
  bool init(const std::string& name, const Size& pixelSize);
  ~Texture2D() override;
  // Textures alive in the process and their pixels' bytes at four bytes a pixel (what a
  // leak check and a memory budget compare; the backend's copy is not counted twice).
  static size_t liveCount();
  static uint64_t liveBytes();
  // Every live texture (game thread).
  static std::vector<const Texture2D*> liveTextures();
  // This texture's share of liveBytes().
  uint64_t getBytes() const { return bytes_; }
  const std::string& getName() const { return name_; }
  const Size& getPixelSize() const { return pixelSize_; }
  // Size in design points (pixels divided by the content scale factor).
  Size getContentSize() const;
  // Backend data (an SDL texture, decoded pixels, …). Without a release function it stays
  // the setter's, which must clear it before it goes. With one the texture owns it:
  // release(handle) runs exactly once, when the texture is destroyed or when another handle
  // replaces it (setting the same handle again only changes who owns it).
  void setBackendHandle(void* handle, BackendRelease release = nullptr);
  void* getBackendHandle() const { return backendHandle_; }
  BackendRelease getBackendRelease() const { return backendRelease_; }

 private:
  std::string name_;
  Size pixelSize_;
  void* backendHandle_ = nullptr;
  BackendRelease backendRelease_ = nullptr;
  uint64_t bytes_ = 0;
};

class SpriteFrame : public Ref {
 public:
  // rect: in texture pixels; rotated: stored turned 90° clockwise in the sheet;
  // offset: of the trimmed picture's centre from the original's; originalSize: untrimmed size.
  static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated = false, Vec2 offset = {},
                             Size originalSize = {});
  bool init(Texture2D* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize);
  ~SpriteFrame() override;
  Texture2D* getTexture() const { return texture_; }
  const Rect& getRect() const { return rect_; }
  bool isRotated() const { return rotated_; }
  Vec2 getOffset() const { return offset_; }
  const Size& getOriginalSize() const { return originalSize_; }
  // The registered name, when it came from the frame cache.
  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }

 private:
  Texture2D* texture_ = nullptr;
  Rect rect_;
  bool rotated_ = false;
  Vec2 offset_;
  Size originalSize_;
  std::string name_;
};

class SpriteFrameCache;

// What the media backend provides: real pictures and sheets. Returning null (false) means
// the file is missing or unreadable; the caller carries on.
class TextureLoader {
 public:
  virtual ~TextureLoader() = default;
  virtual Texture2D* loadTexture(const std::string& file) = 0;
  // True when loadTexture and loadSpriteSheet log every file they cannot give (missing or
  // broken) themselves; the caches then add no line of their own. False: they log "no picture"
  // and "no sprite sheet".
  virtual bool reportsFailures() const { return false; }
  // Reads a sheet (plist) and adds its frames to the cache.
  virtual bool loadSpriteSheet(const std::string& plistFile, SpriteFrameCache& cache) = 0;
};

class TextureCache {
 public:
  static TextureCache& shared();
  // A handle of the given size under the name (replacing any earlier one).
  Texture2D* registerTexture(const std::string& name, const Size& pixelSize);
  void addTexture(const std::string& name, Texture2D* texture);
  // The registered texture, else what the loader makes of the file, else null: one log
  // line, the registry's ("no picture") unless the loader reports its own failures.
  Texture2D* addImage(const std::string& file);
  Texture2D* getTextureForKey(const std::string& name) const;
  void removeTextureForKey(const std::string& name);
  void removeAllTextures();
  // The names of the registered textures, sorted.
  std::vector<std::string> names() const;
  void setLoader(std::shared_ptr<TextureLoader> loader) { loader_ = std::move(loader); }
  TextureLoader* getLoader() const { return loader_.get(); }

 private:
  std::unordered_map<std::string, RefPtr<Texture2D>> textures_;
  std::shared_ptr<TextureLoader> loader_;
};

class SpriteFrameCache {
 public:
  static SpriteFrameCache& shared();
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  // Registers a frame on a texture (registered by name) in one go.
  SpriteFrame* registerFrame(const std::string& name, const std::string& textureName, const Rect& rect,
                             bool rotated = false, Vec2 offset = {}, Size originalSize = {});
  // Loads a sheet once through the texture loader; true when its frames are present.
  bool addSpriteFramesWithFile(const std::string& plistFile);
  bool isSpriteFramesWithFileLoaded(const std::string& plistFile) const;
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;
  void removeSpriteFrameByName(const std::string& name);
  void removeAllSpriteFrames();

 private:
  std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
  std::vector<std::string> loadedSheets_;
};

}  // namespace engine
