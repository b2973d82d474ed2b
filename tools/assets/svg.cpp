#include "assets/svg.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "assets/generator_detail.h"

namespace mzo::assets {

namespace {
#if defined(__SANITIZE_THREAD__)
// glib, cairo, pango and fontconfig keep caches behind their own locks (futexes the thread
// checker cannot see): under it, rendering runs one picture at a time.
std::mutex renderLock;
#endif
}  // namespace

bool renderSvg(const std::string& text, int width, int height, Canvas& out, std::string& error) {
#if defined(__SANITIZE_THREAD__)
  std::lock_guard<std::mutex> serial(renderLock);
#endif
  GError* err = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
  if (!handle) {
    error = std::string("SVG: ") + (err ? err->message : "unreadable");
    if (err) g_error_free(err);
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
  if (!ok) {
    error = std::string("SVG: ") + (err ? err->message : "cannot render");
    if (err) g_error_free(err);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (ok) {
    out = Canvas(width, height);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint8_t* dst = out.data();
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x, dst += 4) {
        uint32_t p = row[x];
        uint32_t a = p >> 24;
        // cairo stores premultiplied colour; PNG wants it straight.
        auto un = [a](uint32_t c) { return static_cast<uint8_t>(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
        dst[0] = un((p >> 16) & 255), dst[1] = un((p >> 8) & 255), dst[2] = un(p & 255), dst[3] = static_cast<uint8_t>(a);
      }
    }
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok;
}

namespace svg {

std::string hex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string num(double v) {
  if (std::fabs(v) < 1e-6) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string document(double w, double h, const std::string& defs, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" viewBox=\"0 0 " +
         num(w) + " " + num(h) + "\" preserveAspectRatio=\"none\"><defs>" + defs + "</defs>" + body + "</svg>";
}

std::string text(const std::string& t, double cx, double cy, double maxW, double size, const std::string& fill,
                 const std::string& family, const std::string& extra) {
  // Average advance per character as a share of the size: narrow display face, wider body faces.
  double per = family == "Bebas Neue" ? 0.42 : family == "Lobster Two" ? 0.5 : 0.58;
  double chars = 0;
  for (unsigned char c : t) chars += (c & 0xC0) == 0x80 ? 0 : (c == ' ' || c == ',' || c == '.') ? 0.5 : 1;
  if (chars > 0) size = std::min(size, maxW / (chars * per));
  return "<text x=\"" + num(cx) + "\" y=\"" + num(cy + size * 0.36) + "\" font-family=\"" + family +
         "\" font-weight=\"bold\" font-size=\"" + num(size) + "\" text-anchor=\"middle\" fill=\"" + fill + "\" " + extra + ">" + detail::xmlEscape(t) +
         "</text>";
}

std::string vgrad(const std::string& id, Color top, Color bottom) {
  return "<linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
         hex(top) + "\"/><stop offset=\"1\" stop-color=\"" + hex(bottom) + "\"/></linearGradient>";
}

std::string rgrad(const std::string& id, Color inner, Color outer, double innerOpacity, double outerOpacity) {
  return "<radialGradient id=\"" + id + "\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"" +
         hex(inner) + "\" stop-opacity=\"" + num(innerOpacity) + "\"/><stop offset=\"1\" stop-color=\"" + hex(outer) +
         "\" stop-opacity=\"" + num(outerOpacity) + "\"/></radialGradient>";
}

std::string thousands(long long v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

}  // namespace svg
}  // namespace mzo::assets
