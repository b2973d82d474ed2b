/*
 * Converts between UTF-8 and UTF-16 by decoding each character to a code point and encoding that
 * again. Input that cannot be decoded becomes U+FFFD and the conversion goes on. The work is done
 * by length, so an embedded NUL passes through like any other character.
 */
#include "services/jni/utf16.h"

namespace bridge {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void append8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: four bits, then six, then six.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    // min is the smallest code point that needs this many bytes, so an overlong form is caught
    // below: C0 80 decodes to 0, under 0x80.
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
    else { append16(out, kReplacement); ++i; continue; }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (s[j] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      append16(out, kReplacement);
      // A complete but forbidden sequence is skipped whole, a broken one only up to the byte that
      // broke it: E2 82 41 gives one U+FFFD and then "A".
      i = ok ? j : (j > i + 1 ? j : i + 1);
      continue;
    }
    append16(out, cp);
    i = j;
  }
  return out;
}

std::string utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      char32_t low = text[++i];
      append8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append8(out, kReplacement);  // an unpaired surrogate
    } else {
      append8(out, u);
    }
  }
  return out;
}

}  // namespace bridge
