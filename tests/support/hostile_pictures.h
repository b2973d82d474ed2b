#pragma once
// The smallest pictures that announce more pixels than any decoder should allocate for,
// and the leading bytes of the formats the game takes.
#include <string>

namespace mzo::testing {

// 105 bytes announcing 60000 × 60000 pixels (≈ 14 GB once rasterised).
inline const std::string kHugeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="60000" height="60000"><rect width="99" height="99"/></svg>)";

// 29 bytes: a GIF whose screen and one image are 65535 × 65535 pixels.
inline const std::string kHugeGif = std::string(
    "GIF89a\xff\xff\xff\xff\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00"
    "\x02\x02\x4c\x01\x00\x3b",
    29);

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
inline const std::string kJpegStart("\xff\xd8\xff\xe0", 4);

}  // namespace mzo::testing
