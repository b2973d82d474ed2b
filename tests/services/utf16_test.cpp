/*
 * Checks the UTF-8 and UTF-16 conversions behind the JNI strings, in both directions, with
 * malformed input expected to become U+FFFD instead of failing.
 */
#include <gtest/gtest.h>

#include "services/jni/utf16.h"

namespace {

std::string roundTrip(const std::string& s) {
  auto u = bridge::utf8ToUtf16(s);
  return bridge::utf16ToUtf8(u.data(), u.size());
}

TEST(Utf16, RoundTripsEveryPlane) {
  const std::string texts[] = {"", "plain", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x8e\xb0 777 \xf0\x9f\x92\xb0",
                               std::string("nul\0inside", 10)};
  for (const auto& t : texts) EXPECT_EQ(roundTrip(t), t);
  auto u = bridge::utf8ToUtf16("\xf0\x9f\x8e\xb0");  // U+1F3B0 as a surrogate pair
  ASSERT_EQ(u.size(), 2u);
  // 0x1F3B0 less 0x10000 is 0xF3B0: its upper bits 0x3C give D83C, its lower ten bits 0x3B0 give
  // DFB0.
  EXPECT_EQ(u[0], 0xD83C);
  EXPECT_EQ(u[1], 0xDFB0);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  // A stray byte, two cut sequences, an overlong form, an encoded surrogate and a value above
  // U+10FFFF.
  const std::string bad[] = {"\xff", "\xc3", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  for (const auto& b : bad) {
    auto u = bridge::utf8ToUtf16("a" + b + "z");
    ASSERT_GE(u.size(), 3u) << b.size();
    EXPECT_EQ(u.front(), u'a');
    EXPECT_EQ(u.back(), u'z');
    for (size_t i = 1; i + 1 < u.size(); ++i) EXPECT_EQ(u[i], 0xFFFD);
  }
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(bridge::utf16ToUtf8(lone, 3), "x\xef\xbf\xbdy");
}

}  // namespace
