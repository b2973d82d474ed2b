#pragma once
// Decoded pixels as the engine keeps them: RGBA, 8 bits a channel, straight alpha, rows top
// to bottom with no padding (pitch = 4 × width).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Pixels() = default;
  // Transparent black.
  Pixels(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  bool empty() const { return rgba.empty(); }
  int pitch() const { return width * 4; }
  uint8_t* data() { return rgba.data(); }
  const uint8_t* data() const { return rgba.data(); }
  uint8_t* at(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

}  // namespace engine
