#pragma once
// Decoded pictures (engine::Pixels) from a file found along the search paths or from bytes
// (downloaded pictures), saved as PNG or JPEG. Only PNG and JPEG are decoded, the formats
// the game ships; their announced size is checked before a decoder allocates anything.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/media/pixels.h"

namespace engine {

class Image {
 public:
  // Larger than any GPU takes; refused before the decoder allocates the whole picture.
  static constexpr uint32_t kMaxPictureSide = 16384;

  // False (one log line) when the file is missing or does not decode.
  bool initWithImageFile(const std::string& file);
  bool initWithImageData(const uint8_t* data, size_t size, const std::string& what = "picture data");
  bool initWithRawData(const uint8_t* rgba, int width, int height);
  void initWithPixels(Pixels pixels) { pixels_ = std::move(pixels); }
  // PNG unless the name ends in .jpg/.jpeg (quality 90). False when it cannot be written.
  bool saveToFile(const std::string& path) const;

  bool isValid() const { return !pixels_.empty(); }
  int getWidth() const { return pixels_.width; }
  int getHeight() const { return pixels_.height; }
  // Row-major RGBA bytes (pitch = 4 × width); null when empty.
  const uint8_t* getData() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  // The pixel at (x, y), y down from the top-left; transparent black outside.
  uint32_t pixelRGBA(int x, int y) const;

  const Pixels& pixels() const { return pixels_; }
  // Hands the pixels over; the image is empty afterwards.
  Pixels takePixels() { return std::move(pixels_); }

 private:
  Pixels pixels_;
};

}  // namespace engine
