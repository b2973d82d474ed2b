#pragma once
// MD5 digests (RFC 1321) as 32 lowercase hexadecimal characters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

std::string md5Hex(const void* data, size_t size);
std::string md5Hex(const std::string& data);
std::string md5Hex(const std::vector<uint8_t>& data);
// Reads the file in blocks; nullopt when it cannot be read.
std::optional<std::string> md5HexOfFile(const std::string& path);

// Incremental form, for data that arrives in pieces.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void update(const void* data, size_t size);
  std::string finishHex();  // the object is reset afterwards

 private:
  void* ctx_;
};

}  // namespace engine
