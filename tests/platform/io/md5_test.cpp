/*
 * Holds three routes to an MD5 digest to one result: the one-shot md5Hex, an Md5 object fed piece
 * by piece, and md5HexOfFile.
 */
#include "platform/net/md5.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

TEST(Md5, MatchesTheReferenceSuite) {
  // The test suite of RFC 1321, appendix A.5.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(engine::md5Hex(input), digest) << input;
    engine::Md5 pieces;
    // One byte per update checks that partial input is carried over: the 80-character case fills a
    // 64-byte block and leaves 16 bytes.
    for (char c : input) pieces.update(&c, 1);
    EXPECT_EQ(pieces.finishHex(), digest) << input;
  }
}

TEST(Md5, FileDigestEqualsTheDigestOfItsBytes) {
  mzo::testing::TempDir dir;
  // 307207 bytes, no multiple of 64, so the last block is partial.
  std::string big(300 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  // The temporary stream closes at this semicolon, before the file is read.
  std::ofstream(dir.file("f"), std::ios::binary) << big;
  EXPECT_EQ(engine::md5HexOfFile(dir.file("f")), engine::md5Hex(big));
  EXPECT_FALSE(engine::md5HexOfFile(dir.file("missing")));
}
