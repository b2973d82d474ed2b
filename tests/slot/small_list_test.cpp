/*
 * Checks small_list<int, 4> with std::vector<int> as the plain model of what the list should hold.
 * The cases use sizes on both sides of the four-element block, so the same expectations run over
 * lists that fit in it and lists that have outgrown it. Comparing whole contents checks length and
 * order at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "slot/small_list.h"

using zanvik::small_list;

namespace {

using list = small_list<int, 4>;

TEST(SmallList, GrowsPastItsInlineBlock) {
  list l;
  EXPECT_TRUE(l.empty());
  for (int i = 0; i < 11; ++i) l.push_back(i * 3);
  ASSERT_EQ(l.size(), 11u);
  EXPECT_GE(l.capacity(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(l[static_cast<std::size_t>(i)], i * 3);
  EXPECT_EQ(l.front(), 0);
  EXPECT_EQ(l.back(), 30);
  l.pop_back();
  EXPECT_EQ(l.back(), 27);
  l.clear();
  EXPECT_TRUE(l.empty());
}

TEST(SmallList, CopiesAndMovesInlineAndHeapLists) {
  // Sizes 0, 3 and 4 fit the inline block, 5 and 9 do not. At n = 4 the push_back of 99 below
  // makes a fifth element, so the later moves start from a list that has just outgrown its block.
  for (std::size_t n : {0u, 3u, 4u, 5u, 9u}) {
    list source;
    for (std::size_t i = 0; i < n; ++i) source.push_back(static_cast<int>(i) + 1);
    const std::vector<int> expected(source.begin(), source.end());

    list copy(source);
    EXPECT_EQ(copy, expected);
    copy.push_back(99);
    EXPECT_EQ(source, expected) << "a copy shares no storage";

    list assigned{7, 7, 7, 7, 7, 7};
    assigned = source;
    EXPECT_EQ(assigned, expected);

    list moved(std::move(copy));
    EXPECT_EQ(moved.size(), n + 1);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty and usable
    copy.push_back(5);
    EXPECT_EQ(copy, (std::vector<int>{5}));

    list target{1};
    target = std::move(moved);
    EXPECT_EQ(target.size(), n + 1);
    EXPECT_EQ(target.back(), 99);

    // An assignment that released or cleared its storage before copying would lose the elements
    // here.
    const list& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned, expected);
  }
}

TEST(SmallList, ConvertsToAndFromVectors) {
  const std::vector<int> v{4, 5, 6, 7, 8};
  list l = v;
  EXPECT_EQ(l, v);
  EXPECT_EQ(v, l);
  EXPECT_NE(l, (std::vector<int>{4, 5}));
  const std::vector<int> back = l;
  EXPECT_EQ(back, v);
  EXPECT_EQ(l.to_vector(), v);
  l = std::vector<int>{1};
  EXPECT_EQ(l, (std::vector<int>{1}));
  EXPECT_EQ(list({1, 2}), list({1, 2}));
  EXPECT_NE(list({1, 2}), list({2, 1}));
}

TEST(SmallList, AssignResizeInsertErase) {
  list l;
  l.assign(6, 2);
  EXPECT_EQ(l, (std::vector<int>(6, 2)));
  // Only positions added by the growth take the fill value 9; the two kept ones stay 2.
  l.resize(2);
  l.resize(4, 9);
  EXPECT_EQ(l, (std::vector<int>{2, 2, 9, 9}));
  l.insert(l.begin() + 1, 5);
  EXPECT_EQ(l, (std::vector<int>{2, 5, 2, 9, 9}));
  l.insert(l.end(), l.front());  // the value comes from the list itself
  EXPECT_EQ(l, (std::vector<int>{2, 5, 2, 9, 9, 2}));
  l.erase(l.begin());
  // The list is {5, 2, 9, 9, 2} at this point; the half-open range covers indexes 1 and 2, which
  // leaves {5, 9, 2}.
  l.erase(l.begin() + 1, l.begin() + 3);
  EXPECT_EQ(l, (std::vector<int>{5, 9, 2}));
  l.assign(l.begin() + 1, l.end());  // from its own range
  EXPECT_EQ(l, (std::vector<int>{9, 2}));
  list big{1, 2, 3, 4, 5, 6, 7};
  big.assign(big.begin() + 2, big.end());
  EXPECT_EQ(big, (std::vector<int>{3, 4, 5, 6, 7}));
  l.push_back(l.back());
  EXPECT_EQ(l, (std::vector<int>{9, 2, 2}));
  EXPECT_EQ(l.at(2), 2);
  EXPECT_THROW(l.at(3), std::out_of_range);
  EXPECT_EQ(list(3), (std::vector<int>{0, 0, 0}));
}

}  // namespace
