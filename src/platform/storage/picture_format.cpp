/*
 * Tells PNG and JPEG data apart by the leading bytes and, separately, recognises picture
 * extensions in file names. The extension test looks at the name alone and does not open the file.
 */
#include "platform/storage/picture_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace engine {

PictureFormat pictureFormatOf(const uint8_t* data, size_t size) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!data) return PictureFormat::Unknown;
  if (size >= 8 && std::memcmp(data, png, 8) == 0) return PictureFormat::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  return PictureFormat::Unknown;
}

PictureFormat pictureFormatOfFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return PictureFormat::Unknown;
  uint8_t head[8];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Passing the count really read keeps the unset rest of head out of the comparison when the file
  // is shorter than 8 bytes.
  return pictureFormatOf(head, n);
}

bool hasPictureExtension(const std::string& name) {
  static const char* const extensions[] = {"png", "jpg", "jpeg", "jpe", "gif", "svg", "svgz", "webp", "bmp", "tga",
                                           "tif", "tiff", "ico", "cur", "pcx", "pnm", "ppm", "pgm", "pbm", "xpm",
                                           "xcf", "xv", "lbm", "iff", "qoi", "avif", "jxl", "heic"};
  // Looking for the slash too keeps a dot in a folder name from counting: "a.png/b" has no
  // extension, "a/B.PNG" gives "png".
  size_t dot = name.find_last_of("./");
  if (dot == std::string::npos || name[dot] != '.') return false;
  std::string ext;
  for (size_t i = dot + 1; i < name.size(); ++i) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  for (const char* e : extensions)
    if (ext == e) return true;
  return false;
}

}  // namespace engine
