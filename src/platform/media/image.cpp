#include "platform/media/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/log.h"
#include "platform/storage/file_utils.h"

namespace engine {

Image::~Image() {
  if (surface_) SDL_FreeSurface(surface_);
}

Image::Image(Image&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    adopt(other.surface_);
    other.surface_ = nullptr;
  }
  return *this;
}

void Image::adopt(SDL_Surface* rgbaSurface) {
  if (surface_ && surface_ != rgbaSurface) SDL_FreeSurface(surface_);
  surface_ = rgbaSurface;
}

SDL_Surface* Image::release() {
  SDL_Surface* s = surface_;
  surface_ = nullptr;
  return s;
}

SDL_Surface* Image::toRGBA(SDL_Surface* any) {
  if (!any) return nullptr;
  if (any->format->format == SDL_PIXELFORMAT_ABGR8888 && any->pitch == any->w * 4) return any;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(any, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(any);
  return converted;
}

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

// Larger than any GPU takes; refused before the decoder allocates the whole surface.
constexpr uint32_t kMaxPictureSide = 16384;

uint32_t bigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The size a PNG or JPEG header announces; false when the bytes are neither (or cut short).
bool announcedSize(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 24 && std::memcmp(d, png, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
    w = bigEndian(d + 16, 4), h = bigEndian(d + 20, 4);
    return true;
  }
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  for (size_t i = 2; i + 9 <= n && d[i] == 0xFF;) {
    uint8_t m = d[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      h = bigEndian(d + i + 5, 2), w = bigEndian(d + i + 7, 2);
      return true;
    }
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
  if (size > static_cast<size_t>(INT32_MAX)) {
    log("Image: %s is too large to decode (%zu bytes)", what.c_str(), size);
    return false;
  }
  uint32_t w = 0, h = 0;
  if (announcedSize(data, size, w, h) && (w > kMaxPictureSide || h > kMaxPictureSide)) {
    log("Image: %s announces %ux%u pixels, more than a picture may have", what.c_str(), w, h);
    return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!decoded) {
    log("Image: %s does not decode (%s)", what.c_str(), IMG_GetError());
    return false;
  }
  SDL_Surface* rgba = toRGBA(decoded);
  if (!rgba) {
    log("Image: %s cannot be converted to RGBA (%s)", what.c_str(), SDL_GetError());
    return false;
  }
  adopt(rgba);
  return true;
}

bool Image::initWithRawData(const uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, rgba + static_cast<size_t>(y) * width * 4,
                static_cast<size_t>(width) * 4);
  adopt(s);
  return true;
}

bool Image::saveToFile(const std::string& path) const {
  if (!surface_) {
    log("Image: nothing to save to \"%s\"", path.c_str());
    return false;
  }
  auto endsWith = [&](const char* tail) {
    size_t n = std::strlen(tail);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;
    return true;
  };
  int rc = (endsWith(".jpg") || endsWith(".jpeg")) ? IMG_SaveJPG(surface_, path.c_str(), 90)
                                                   : IMG_SavePNG(surface_, path.c_str());
  if (rc != 0) {
    log("Image: cannot write \"%s\" (%s)", path.c_str(), IMG_GetError());
    return false;
  }
  return true;
}

int Image::getWidth() const { return surface_ ? surface_->w : 0; }
int Image::getHeight() const { return surface_ ? surface_->h : 0; }
const uint8_t* Image::getData() const { return surface_ ? static_cast<const uint8_t*>(surface_->pixels) : nullptr; }

uint32_t Image::pixelRGBA(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace engine
