/*
 * Pins the number and text helpers of UtilData to exact results, then checks how JSON fields
 * become stored settings. The helpers are static functions fed from tables, so those tests need no
 * fixture; a LogCapture is added where log lines matter. The last two tests use the settings
 * fixture because parseJsonIntAndSave() writes to the store. The inputs lean towards the edges:
 * empty text, integer limits, trailing commas and values of the wrong type.
 */
#include <climits>

#include "config/globals.h"

#include <gtest/gtest.h>

#include "data/util.h"
#include "support/data_settings_fixture.h"
#include "support/log_capture.h"

namespace {

using mzo::testing::LogCapture;

TEST(UtilNumbers, Int2StrAndAtollExRoundTripTheLimits) {
  // INT64_MIN is listed because its magnitude has no positive int64_t, so a conversion that
  // negates first would fail on it.
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{20000}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(UtilData::atollEx(UtilData::int2Str(v)), v);
  }
  EXPECT_EQ(UtilData::int2Str(INT64_MAX), "9223372036854775807");
}

TEST(UtilNumbers, AtollExReadsTheLeadingNumber) {
  LogCapture log;
  struct Case { const char* text; int64_t value; };
  // Reading skips leading blanks, takes a sign and stops at the first character that is not a
  // decimal digit. So "12.9" gives 12, and "0x10" gives 0 because it stops at the x.
  const Case cases[] = {{"123abc", 123}, {"  42", 42}, {"-17", -17}, {"+8", 8}, {"", 0},
                        {"abc", 0},      {"12.9", 12}, {"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(UtilData::atollEx(c.text), c.value) << '"' << c.text << '"';
}

TEST(UtilNumbers, AtollExSaturatesAndLogsOverflow) {
  LogCapture log;
  EXPECT_EQ(UtilData::atollEx("99999999999999999999999"), INT64_MAX);
  EXPECT_EQ(UtilData::atollEx("-99999999999999999999999"), INT64_MIN);
  EXPECT_TRUE(log.contains("overflows"));
  EXPECT_EQ(UtilData::atollEx("garbage"), 0);
  EXPECT_TRUE(log.contains("holds no number"));
}

TEST(UtilNumbers, FormatMoneyTable) {
  struct Case { int64_t v; const char* text; };
  // The suffix changes at 10000 and 10000000, not at 1000 and 1000000, so 9999 stays plain. One
  // decimal is kept with rounding: 9999999 / 1000 = 9999.999 prints as 10000.0K. Negative amounts
  // are printed in full without a suffix.
  const Case cases[] = {{0, "0"},          {9999, "9999"},          {10000, "10.0K"},     {15500, "15.5K"},
                        {9999999, "10000.0K"}, {10000000, "10.0M"},  {12300000, "12.3M"},  {9999999999LL, "10000.0M"},
                        {25000000000LL, "25.0B"}, {-5000000, "-5000000"}, {-1, "-1"}};
  for (const auto& c : cases) EXPECT_EQ(UtilData::formatMoney(c.v), c.text) << c.v;
}

TEST(UtilNumbers, FormatMoney2Table) {
  struct Case { int64_t v; bool dollar; const char* text; };
  // Digits are grouped in threes from the right and the sign is not counted as a digit: -1234
  // becomes -1,234. A leading comma must not appear when the length is a multiple of three, as in
  // 123,456.
  const Case cases[] = {{1234567, true, "$1,234,567"}, {999, false, "999"},   {1000, false, "1,000"},
                        {123456, false, "123,456"},    {0, true, "$0"},       {-1234, false, "-1,234"},
                        {INT64_MAX, false, "9,223,372,036,854,775,807"},      {INT64_MIN, false, "-9,223,372,036,854,775,808"}};
  for (const auto& c : cases) EXPECT_EQ(UtilData::formatMoney2(c.v, c.dollar), c.text) << c.v;
}

TEST(UtilText, SplittersTable) {
  using V = std::vector<std::string>;
  EXPECT_EQ(UtilData::string2VecString("a,b,c"), (V{"a", "b", "c"}));
  // string2VecString() keeps empty fields at the start and in the middle but drops one after the
  // last comma, and empty text gives an empty vector.
  EXPECT_EQ(UtilData::string2VecString("a,,b,"), (V{"a", "", "b"}));
  EXPECT_EQ(UtilData::string2VecString(",a"), (V{"", "a"}));
  EXPECT_EQ(UtilData::string2VecString(""), V{});
  EXPECT_EQ(UtilData::string2VecInt("1,x,-3,"), (std::vector<int>{1, 0, -3}));
  EXPECT_EQ(UtilData::string2VecFt("1.5,,2"), (std::vector<float>{1.5f, 0.0f, 2.0f}));
  // string2symbols() differs at the end: the empty field after the last comma counts as 0, so
  // "1,2," has three entries and empty text has one.
  EXPECT_EQ(UtilData::string2symbols("1,2,"), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(UtilData::string2symbols(""), (std::vector<int>{0}));
  EXPECT_EQ(UtilData::string2symbols("7,a,9"), (std::vector<int>{7, 0, 9}));
}

// Configuration strings are outside input: numbers past the int range saturate.
TEST(UtilText, OverflowingNumbersInListsSaturate) {
  using V = std::vector<int>;
  // 2147483648 is one past INT_MAX and -2147483649 one below INT_MIN; each is held at the nearest
  // limit instead of wrapping round.
  EXPECT_EQ(UtilData::string2VecInt("2147483647,2147483648,99999999999999999999999,-2147483649,-2147483648"),
            (V{INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
  EXPECT_EQ(UtilData::string2symbols(" 12x,+3,-99999999999999999999,"), (V{12, 3, INT_MIN, 0}));
}

TEST(UtilText, Words2NewlineKeepsThreeCutWords) {
  EXPECT_EQ(UtilData::words2Newline("Slots Newbie", 10), "Slots\nNewbie");
  // Each word is cut to the given width, and the fourth word is dropped. Two blanks in a row, as
  // in the next check, make an empty word that still gets its own line.
  EXPECT_EQ(UtilData::words2Newline("alpha beta gamma delta", 3), "alp\nbet\ngam");
  EXPECT_EQ(UtilData::words2Newline("a  b", 5), "a\n\nb");
  // Cut by characters, never inside one.
  EXPECT_EQ(UtilData::words2Newline("\xc3\xa9\xc3\xa9\xc3\xa9 x", 2), "\xc3\xa9\xc3\xa9\nx");
}

TEST(UtilText, PiecesClamps) {
  struct Case { int64_t v; int p; };
  // The result is v / 10 held between 1 and 10: 25 gives 2, 5000 would give 500 and becomes 10,
  // and -50 becomes 1.
  const Case cases[] = {{0, 1}, {9, 1}, {10, 1}, {25, 2}, {99, 9}, {100, 10}, {5000, 10}, {-50, 1}};
  for (const auto& c : cases) EXPECT_EQ(UtilData::pieces(c.v), c.p) << c.v;
}

TEST(UtilText, JiemiFlipsTheLowestBit) {
  struct Case { std::string in, out; };
  // Each byte is XORed with 1, so 'a' (0x61) becomes 0x60 and 'b' (0x62) becomes 0x63. Applying it
  // twice restores the input, which is why jiemi() undoes itself and jiami() gives the same
  // output. The explicit length keeps the zero byte in the string.
  const Case cases[] = {{"abc", "\x60\x63\x62"}, {"", ""}, {std::string("\x00\x01", 2), std::string("\x01\x00", 2)},
                        {"\xff", "\xfe"}, {"0123", "1032"}};
  for (const auto& c : cases) {
    EXPECT_EQ(UtilData::jiemi(c.in), c.out);
    EXPECT_EQ(UtilData::jiemi(c.out), c.in);
    EXPECT_EQ(UtilData::jiami(c.in), c.out);
  }
}

TEST(UtilText, Md5IsLowercaseHex) {
  EXPECT_EQ(UtilData::md5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(UtilData::md5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(UtilText, AppstoreNames) {
  // kAPP_STORE is a global that other tests can read, so it is restored at the end. The loop uses
  // EXPECT, which carries on after a mismatch and so still reaches the restore.
  int saved = kAPP_STORE;
  struct Case { int code; const char* name; };
  const Case cases[] = {{1, "ios"}, {8, "mac"}, {13, "uwp"}, {200, "google"}, {201, "amazon"}, {202, "samsung"}, {7, "unkown"}};
  for (const auto& c : cases) {
    kAPP_STORE = c.code;
    EXPECT_EQ(UtilData::appstore2string(), c.name);
  }
  kAPP_STORE = saved;
}

class UtilJsonSave : public mzo::testing::DataSettingsTest {};

TEST_F(UtilJsonSave, SavesIntegersAndTextOnly) {
  Json::Value o;
  o["prom_rate"] = 30;
  o["prom_imgurl"] = "http://x/p.jpg";
  o["prom_dsturl"] = 1.5;          // neither: nothing stored
  o["prom_pkgid"] = Json::Value(Json::arrayValue);
  o["big"] = Json::Int64(1) << 40;  // does not fit the 32-bit setting
  // Only the listed keys are considered, and one of them is missing from the object. The value 1
  // << 40 is 1099511627776, which is skipped rather than cut down to 32 bits.
  UtilData::parseJsonIntAndSave({"prom_rate", "prom_imgurl", "prom_dsturl", "prom_pkgid", "big", "absent"}, o);
  EXPECT_EQ(store().getInt("prom_rate", -1), 30);
  EXPECT_EQ(store().getString("prom_imgurl", ""), "http://x/p.jpg");
  EXPECT_FALSE(store().has("prom_dsturl"));
  EXPECT_FALSE(store().has("prom_pkgid"));
  EXPECT_FALSE(store().has("big"));
  EXPECT_FALSE(store().hasPendingChanges());
  // The save has already been flushed, so the value must still be there after a relaunch.
  relaunch();
  EXPECT_EQ(store().getInt("prom_rate", -1), 30);
}

TEST_F(UtilJsonSave, NonObjectIsRefusedWithOneLine) {
  UtilData::parseJsonIntAndSave({"a"}, Json::Value("text"));
  EXPECT_TRUE(log_.contains("not a JSON object"));
  EXPECT_TRUE(store().entries().empty());
}

}  // namespace
