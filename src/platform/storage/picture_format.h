#pragma once
// What a picture's leading bytes say it is. Pictures from outside (downloads, the picture
// cache, updates) are taken only as PNG or JPEG, the two formats the game ships: every
// other decoder is code we do not need to expose to hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

enum class PictureFormat { Unknown, Png, Jpeg };

PictureFormat pictureFormatOf(const uint8_t* data, size_t size);
inline bool isPngOrJpeg(const uint8_t* data, size_t size) { return pictureFormatOf(data, size) != PictureFormat::Unknown; }
// The file's first bytes; Unknown when it cannot be read.
PictureFormat pictureFormatOfFile(const std::string& path);
// A name whose extension is one a picture decoder would take (".png", ".gif", ".svg", …).
bool hasPictureExtension(const std::string& name);

}  // namespace engine
