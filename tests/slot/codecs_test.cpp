/*
 * Checks the text codecs that turn separated lists into vectors of numbers and back. The integer
 * reader is driven by a table of texts, each shown as a test of its own, while separators, floats
 * and writers have plain tests. Together they pin down the edge rules: one separator at the end
 * adds no piece, an empty text gives an empty list, and a piece without a number counts as 0.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "slot/model.h"

using zanvik::utils2;

namespace {

struct IntCase {
  const char* text;
  std::vector<int> expected;
};

// Shown by --gtest_list_tests instead of the raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToVint : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToVint, ReadsCommaLists) {
  EXPECT_EQ(utils2::str_2_vint(GetParam().text, ","), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StrToVint,
    ::testing::Values(IntCase{"3,4,5", {3, 4, 5}}, IntCase{"3,4,5,", {3, 4, 5}}, IntCase{"", {}},
                      IntCase{"05", {5}}, IntCase{"01,02,03,04,05,06,07,08,09,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                      IntCase{"01,01,01,01,01,01,01,01,01,02,03,03,", {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3}},
                      // Leading white space is skipped, anything after the number ignored.
                      IntCase{" 7, 8x,\t9 ", {7, 8, 9}}, IntCase{"-1,+2", {-1, 2}},
                      // Pieces without a number read as 0, so partner lists stay aligned.
                      IntCase{"1,,3", {1, 0, 3}}, IntCase{",4", {0, 4}}, IntCase{"x", {0}},
                      IntCase{",", {0}}, IntCase{"99999999999", {2147483647}}),
    // The text itself, spelt with letters and digits only (gtest names allow nothing else).
    [](const auto& tc) {
      // The names must differ between cases, and several texts could be spelt alike, so the index
      // is added at the end: "-1,+2" becomes text_minus1_plus2_7.
      std::string name;
      for (const char c : std::string_view(tc.param.text)) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == ',') name += "_";
        else if (c == '-') name += "minus";
        else if (c == '+') name += "plus";
        else if (c == ' ' || c == '\t') name += "sp";
        else name += "x";
      }
      return "text_" + (name.empty() ? std::string("empty") : name) + "_" + std::to_string(tc.index);
    });

TEST(Codecs, OtherSeparators) {
  // Only the last separator is forgiven; the one before it still encloses an empty piece, which
  // reads as 0.
  EXPECT_EQ(utils2::str_2_vint("1;2;;", ";"), (std::vector<int>{1, 2, 0}));
  // The separator counts as a whole. Splitting at each colon would give 1, 0, 2.
  EXPECT_EQ(utils2::str_2_vint("1::2", "::"), (std::vector<int>{1, 2}));
  // An empty separator cannot split: the whole text is one piece.
  EXPECT_EQ(utils2::str_2_vint("12,3", ""), (std::vector<int>{12}));
  EXPECT_TRUE(utils2::str_2_vint("", "").empty());
}

TEST(Codecs, ReadsFloats) {
  const auto v = utils2::str_2_vfloat("0.45,0.3", ",");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0], 0.45f);
  EXPECT_FLOAT_EQ(v[1], 0.3f);
  // Exponents are read, so 1.5e1 is 15, and "abc" holds its place as 0.
  const auto w = utils2::str_2_vfloat(" 1.5e1,abc,-2,", ",");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_FLOAT_EQ(w[0], 15.0f);
  EXPECT_FLOAT_EQ(w[1], 0.0f);
  EXPECT_FLOAT_EQ(w[2], -2.0f);
  EXPECT_TRUE(utils2::str_2_vfloat("", ",").empty());
}

TEST(Codecs, WritesLists) {
  EXPECT_EQ(utils2::vint_2_str({3, 4, 5}), "3,4,5");
  EXPECT_EQ(utils2::vint_2_str({}), "");
  EXPECT_EQ(utils2::vint_2_str({-7}), "-7");
  // The set comes out in ascending order and, unlike vint_2_str, with a comma after the last
  // number.
  EXPECT_EQ(utils2::sint_2_str({5, 3}), "3,5,");
  EXPECT_EQ(utils2::sint_2_str({}), "");
}

TEST(Codecs, RoundTrip) {
  // Includes a zero, a negative number and the largest int, none of which may change on the way.
  const std::vector<int> values{0, 12, 3, -4, 2147483647};
  EXPECT_EQ(utils2::str_2_vint(utils2::vint_2_str(values), ","), values);
}

}  // namespace
