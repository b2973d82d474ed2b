#pragma once
// Real pictures behind the runtime's texture registry. Every texture the media layer makes
// carries a TextureData (its backend handle): the decoded pixels while they are needed, the
// file to decode them again from, and the GPU texture of the renderer that drew it.
//
// Without a renderer, pixels of files larger than kKeepPixelLimit are dropped once the size
// is known (a headless run needs sizes only); a renderer decodes them again on first use and
// then keeps only its GPU copy. Textures stay alive while the store holds them;
// collectUnused() lets go of those nobody else retains.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/media/pixels.h"
#include "platform/ref.h"
#include "platform/texture.h"

namespace engine::media {

// What a GPU backend offers the store (the SDL renderer is one).
class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  // A GPU texture of the pixels, or null.
  virtual void* upload(const Pixels& rgba) = 0;
  virtual void destroy(void* gpuTexture) = 0;
};

struct TextureData {
  static constexpr uint32_t kMagic = 0x6d7a6f54;
  uint32_t magic = kMagic;
  std::unique_ptr<Pixels> pixels;  // null once dropped
  std::string source;             // the resolved file, "" for made textures (text)
  void* gpu = nullptr;
  TextureUploader* gpuOwner = nullptr;
  TextureUploader* refusedBy = nullptr;  // that uploader could not take it: not asked again
};

class TextureStore {
 public:
  static constexpr size_t kKeepPixelLimit = 512 * 512;
  static TextureStore& shared();

  // A texture of the pixels (taken over) registered in the store under `name`.
  // source: the file it came from (may be reloaded), or "" to keep the pixels.
  Texture2D* adopt(const std::string& name, Pixels rgba, const std::string& source);
  // Decodes picture bytes (a download) and registers the texture in the runtime's
  // TextureCache under `key`, replacing any earlier one; null (logged) when they do not decode.
  Texture2D* addImageData(const std::string& key, const uint8_t* data, size_t size);
  // Decodes a file found along the search paths; null when missing (logged unless quiet)
  // or broken (logged).
  Texture2D* loadFile(const std::string& file, bool quietWhenMissing = false);

  // The data of a media texture; for a texture registered by size only, the file of its
  // name is tried once. Null when there is nothing to show.
  TextureData* dataFor(Texture2D* texture);
  // The pixels (decoded again when they were dropped); null when unavailable.
  const Pixels* pixelsFor(Texture2D* texture);
  // The uploader's GPU texture for this texture (uploading on first use).
  void* gpuTextureFor(Texture2D* texture, TextureUploader& uploader);

  // Keep decoded pixels of every size.
  void setKeepPixels(bool on) { keepAllPixels_ = on; }
  // Set while a renderer draws: text is rasterised only then (headless runs need sizes).
  void setDrawing(bool on) { drawing_ = on; }
  bool isDrawing() const { return drawing_; }
  // Every GPU texture made by this uploader is destroyed (the renderer is going away).
  void releaseGpuTextures(TextureUploader& uploader);
  // Drops textures only the store still holds. Returns how many went.
  size_t collectUnused();
  size_t size() const { return entries_.size(); }
  // Everything released (tests).
  void clear();

 private:
  TextureStore() = default;
  void freeData(TextureData& data);
  struct Entry {
    RefPtr<Texture2D> texture;
    std::unique_ptr<TextureData> data;
  };
  std::vector<Entry> entries_;
  std::unordered_set<std::string> failedNames_;
  bool keepAllPixels_ = false;
  bool drawing_ = false;
};

// The runtime's TextureLoader: pictures through the store, sheets from plist files.
class MediaTextureLoader : public TextureLoader {
 public:
  Texture2D* loadTexture(const std::string& file) override;
  // Every picture it cannot give (missing or broken) is logged here, once, with the reason.
  bool reportsFailures() const override { return true; }
  bool loadSpriteSheet(const std::string& plistFile, SpriteFrameCache& cache) override;
};

// The folder part of a path ("a/b/c.plist" → "a/b/"), "" when none.
std::string folderOf(const std::string& path);

}  // namespace engine::media
