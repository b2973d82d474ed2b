#pragma once
// Decoded pictures (RGBA, 8 bits per channel, straight alpha) through SDL2_image: from a
// file found along the search paths, from bytes (downloaded pictures), saved as PNG or JPEG.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace engine {

class Image {
 public:
  Image() = default;
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;

  // False (one log line) when the file is missing or does not decode.
  bool initWithImageFile(const std::string& file);
  bool initWithImageData(const uint8_t* data, size_t size, const std::string& what = "picture data");
  bool initWithRawData(const uint8_t* rgba, int width, int height);
  // PNG unless the name ends in .jpg/.jpeg (quality 90). False when it cannot be written.
  bool saveToFile(const std::string& path) const;

  bool isValid() const { return surface_ != nullptr; }
  int getWidth() const;
  int getHeight() const;
  // Row-major RGBA bytes (pitch = 4 × width); null when empty.
  const uint8_t* getData() const;
  // The pixel at (x, y), y down from the top-left; transparent black outside.
  uint32_t pixelRGBA(int x, int y) const;

  // Ownership hand-over for the texture store: the surface is ABGR8888 (bytes R, G, B, A).
  SDL_Surface* surface() const { return surface_; }
  SDL_Surface* release();
  void adopt(SDL_Surface* rgbaSurface);

  // A surface converted to the byte order RGBA; the input is freed. Null on failure.
  static SDL_Surface* toRGBA(SDL_Surface* any);

 private:
  SDL_Surface* surface_ = nullptr;
};

}  // namespace engine
