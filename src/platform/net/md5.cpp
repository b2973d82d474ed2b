/*
 * Computes MD5 through OpenSSL's EVP interface and returns it as hexadecimal text. The one-shot
 * functions and the file reader feed an Md5 object, which holds the digest context from
 * construction to destruction.
 */
#include "platform/net/md5.h"

#include <openssl/evp.h>

#include <cstdio>

namespace engine {
namespace {

std::string toHex(const unsigned char* digest, unsigned int size) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high four bits come first: byte 0xAF gives "af", and 0x05 gives "05" with its leading
    // zero kept.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace

Md5::Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr); }

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5::update(const void* data, size_t size) {
  if (size) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string Md5::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  EVP_DigestFinal_ex(ctx, digest, &size);
  // Finalizing ends the context's use, so it is initialised again for the next message.
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  return toHex(digest, size);
}

std::string md5Hex(const void* data, size_t size) {
  Md5 md5;
  md5.update(data, size);
  return md5.finishHex();
}

std::string md5Hex(const std::string& data) { return md5Hex(data.data(), data.size()); }
std::string md5Hex(const std::vector<uint8_t>& data) { return md5Hex(data.data(), data.size()); }

std::optional<std::string> md5HexOfFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  Md5 md5;
  char buffer[64 * 1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) md5.update(buffer, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart, and
  // a digest of half a file must not be returned.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return md5.finishHex();
}

}  // namespace engine
