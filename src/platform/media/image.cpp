/*
 * Turns PNG or JPEG bytes into RGBA pixels and writes such pixels back to disk. Loading a file
 * resolves its path, reads the bytes and passes them to the in-memory load, which checks length,
 * format and announced size before a decoder runs, then converts the decoded surface. pixels_ is
 * replaced only after every step has succeeded, so a failed load leaves the earlier picture in
 * place.
 */
#include "platform/media/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/log.h"
#include "platform/media/sdl_pixels.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/picture_format.h"

namespace engine {

namespace media::detail {

// The caller keeps ownership of the surface; only a converted copy is freed here. out is written
// only on success.
bool pixelsFromSurface(SDL_Surface* surface, Pixels& out) {
  if (!surface) return false;
  // SDL's own conversion (colour keys become alpha as they always did), then one copy.
  SDL_Surface* rgba = surface->format->format == SDL_PIXELFORMAT_ABGR8888
                          ? surface
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!rgba) return false;
  Pixels p(rgba->w, rgba->h);
  if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
  // Copied row by row because an SDL surface may pad its rows, so its pitch can exceed the width ×
  // 4 bytes that a Pixels row holds.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(p.at(0, y), static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                static_cast<size_t>(p.pitch()));
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  if (rgba != surface) SDL_FreeSurface(rgba);
  out = std::move(p);
  return true;
}

// The surface borrows the pixel memory: the Pixels must outlive it, and freeing the surface leaves
// the bytes alone. The const_cast is there because SDL takes a mutable pointer.
SDL_Surface* surfaceOver(const Pixels& pixels) {
  if (pixels.empty()) return nullptr;
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), pixels.width, pixels.height, 32,
                                            pixels.pitch(), SDL_PIXELFORMAT_ABGR8888);
}

}  // namespace media::detail

bool Image::initWithImageFile(const std::string& file) {
  std::string path = FileUtils::shared().fullPathForFilename(file);
  if (path.empty()) {
    log("Image: no file \"%s\" along the search paths", file.c_str());
    return false;
  }
  auto bytes = FileUtils::shared().getDataFromFile(path);
  if (!bytes) {
    log("Image: cannot read \"%s\"", path.c_str());
    return false;
  }
  return initWithImageData(bytes->data(), bytes->size(), path);
}

namespace {

// Reads n bytes, most significant first, with n at most 4: the bytes 01 02 give 258.
uint32_t bigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The size a PNG or JPEG header announces; false when the bytes are neither (or cut short).
bool announcedSize(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // After the 8 signature bytes come the chunk length (4) and "IHDR" (4), so width sits at 16 and
  // height at 20; 24 bytes cover both.
  if (n >= 24 && std::memcmp(d, png, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
    w = bigEndian(d + 16, 4), h = bigEndian(d + 20, 4);
    return true;
  }
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  // Walks the JPEG segments after the two start bytes. The furthest byte read is d[i + 8], hence
  // the i + 9 bound.
  for (size_t i = 2; i + 9 <= n && d[i] == 0xFF;) {
    uint8_t m = d[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // C0 to CF are the frame headers that carry a size, except C4, C8 and CC, which are not
    // frames. Height comes before width.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      h = bigEndian(d + i + 5, 2), w = bigEndian(d + i + 7, 2);
      return true;
    }
    // The stored length counts its own two bytes but not the two marker bytes: a segment at 2 with
    // length 16 leads to 20. Even a length of 0 moves i forward, so the loop ends.
    i += 2 + bigEndian(d + i + 2, 2);
  }
  return false;
}

}  // namespace

bool Image::initWithImageData(const uint8_t* data, size_t size, const std::string& what) {
  if (!data || size == 0) {
    log("Image: %s is empty", what.c_str());
    return false;
  }
  // SDL_RWFromConstMem takes the size as an int, so a larger value would not survive the cast
  // below.
  if (size > static_cast<size_t>(INT32_MAX)) {
    log("Image: %s is too large to decode (%zu bytes)", what.c_str(), size);
    return false;
  }
  // Every other decoder SDL_image carries (SVG, GIF, TGA, …) would allocate whatever size
  // the bytes announce; we ship neither, so none of them sees a byte.
  const PictureFormat format = pictureFormatOf(data, size);
  if (format == PictureFormat::Unknown) {
    log("Image: %s is neither PNG nor JPEG", what.c_str());
    return false;
  }
  uint32_t w = 0, h = 0;
  if (!announcedSize(data, size, w, h)) {
    log("Image: %s announces no picture size", what.c_str());
    return false;
  }
  if (w > kMaxPictureSide || h > kMaxPictureSide) {
    log("Image: %s announces %ux%u pixels, more than a picture may have", what.c_str(), w, h);
    return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_Surface* decoded = !rw ? nullptr : format == PictureFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
  // The two loaders leave the stream open, so it is closed here whether or not decoding worked.
  if (rw) SDL_RWclose(rw);
  if (!decoded) {
    log("Image: %s does not decode (%s)", what.c_str(), IMG_GetError());
    return false;
  }
  Pixels pixels;
  bool converted = media::detail::pixelsFromSurface(decoded, pixels);
  SDL_FreeSurface(decoded);
  if (!converted) {
    log("Image: %s cannot be converted to RGBA (%s)", what.c_str(), SDL_GetError());
    return false;
  }
  pixels_ = std::move(pixels);
  return true;
}

// rgba must hold width × height × 4 tightly packed bytes; the length cannot be checked here.
bool Image::initWithRawData(const uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return false;
  Pixels p(width, height);
  std::memcpy(p.data(), rgba, p.rgba.size());
  pixels_ = std::move(p);
  return true;
}

bool Image::saveToFile(const std::string& path) const {
  SDL_Surface* surface = media::detail::surfaceOver(pixels_);
  if (!surface) {
    log("Image: nothing to save to \"%s\"", path.c_str());
    return false;
  }
  auto endsWith = [&](const char* tail) {
    size_t n = std::strlen(tail);
    if (path.size() < n) return false;
    // Only the path is lower-cased, so tail must be given in lower case: "A.JPG" matches ".jpg".
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;
    return true;
  };
  int rc = (endsWith(".jpg") || endsWith(".jpeg")) ? IMG_SaveJPG(surface, path.c_str(), 90)
                                                   : IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) {
    log("Image: cannot write \"%s\" (%s)", path.c_str(), IMG_GetError());
    return false;
  }
  return true;
}

uint32_t Image::pixelRGBA(int x, int y) const {
  if (pixels_.empty() || x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return 0;
  const uint8_t* p = pixels_.at(x, y);
  // Red lands in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace engine
