// Wheel pictures: a wheel of numbered segments and the pointer that stands over it.
#include <cmath>

#include "assets/generator_detail.h"

namespace mzo::assets::detail {

namespace {

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char ch : text) {
    if (ch == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

// text= lists the segments' labels from segment 0. Segment k is drawn k × (360 / n) degrees
// anticlockwise from the top, so that turning the picture clockwise by that angle brings it
// to the top, under the pointer.
Canvas drawWheel(int w, int h, const std::string& text, Color main) {
  Canvas c(w, h);
  std::vector<std::string> labels = words(text);
  const size_t n = labels.empty() ? 8 : labels.size();
  const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f - 1;
  const float step = 2 * static_cast<float>(M_PI) / static_cast<float>(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d > r) continue;
      // Anticlockwise angle from the top (image y grows downwards).
      float a = std::atan2(-dx, -dy);
      if (a < 0) a += 2 * static_cast<float>(M_PI);
      size_t k = static_cast<size_t>(std::floor(a / step + 0.5f)) % n;
      Color fill = k % 2 ? shade(main, 0.6f) : shade(main, 1.25f);
      if (d > r * 0.96f) fill = shade(main, 0.35f);
      c.blend(x, y, fill, std::min(1.0f, r - d + 0.5f));
    }
  for (size_t k = 0; k < labels.size(); ++k) {
    float a = step * static_cast<float>(k);
    float tx = cx - std::sin(a) * r * 0.7f, ty = cy - std::cos(a) * r * 0.7f;
    c.text(labels[k], tx, ty, r * 0.4f, r * 0.22f, Color{255, 255, 255, 255}, true);
  }
  return c;
}

// A needle from the centre to the top edge, its tip at the top.
Canvas drawPointer(int w, int h, Color main) {
  Canvas c(w, h);
  const float cx = w / 2.0f, tipLength = std::min(h / 2.0f, w * 1.6f);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) {
      float fy = y + 0.5f, half;
      if (fy < tipLength) {
        half = (fy / tipLength) * (w / 2.0f);  // the triangle's half width at this row
      } else {
        half = w / 8.0f;
      }
      float dx = std::fabs(x + 0.5f - cx);
      if (dx <= half) c.blend(x, y, dx > half - 1.5f ? shade(main, 0.5f) : main);
    }
  c.ellipse(cx, h / 2.0f, w / 3.0f, w / 3.0f, main, shade(main, 0.5f), 2);
  return c;
}

}  // namespace mzo::assets::detail
