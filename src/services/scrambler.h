#pragma once
#include <string>

namespace bridge {
// The byte scrambler shared with the host shell: every byte's lowest bit flipped. Its own
// inverse. Util::jiemi and Dispather::cpp2n both use it.
inline std::string flipLowBits(std::string text) {
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ 1u);
  return text;
}
}  // namespace bridge
