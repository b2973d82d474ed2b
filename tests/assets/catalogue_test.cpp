#include "assets/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mzo::assets {
namespace {

TEST(CatalogueBraces, ExpandsRangesListsAndKeepsPadding) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  // A range keeps the padding of its bounds, so {08..10} gives 08, 09 and 10. Two groups multiply,
  // with the last one varying fastest. A malformed group leaves the text as it is.
  const Case cases[] = {
      {"plain.png", {"plain.png"}},
      {"s{1..3}.png", {"s1.png", "s2.png", "s3.png"}},
      {"effect{08..10}.png", {"effect08.png", "effect09.png", "effect10.png"}},
      {"s1-{wild,bonus}.png", {"s1-wild.png", "s1-bonus.png"}},
      {"s{1,2}-{a,b}", {"s1-a", "s1-b", "s2-a", "s2-b"}},
      {"broken{1..}.png", {"broken{1..}.png"}},
      {"open{1..3.png", {"open{1..3.png"}},
  };
  for (const auto& c : cases) EXPECT_EQ(expandBraces(c.text), c.expected) << c.text;
}

TEST(CatalogueParse, ReadsEveryKind) {
  Catalogue cat;
  parseCatalogue(R"(# comment
picture s1-{1..2}.png 231x185 color=#ff0000 text="BIG WIN"
sheet title_btns.plist
frame btn_go.png 160x90
frame btn_{a,b}.png 90x90 rotated
font fnt_lastwin.fnt 48 color=#ffe066
particle psx/psx_firefly.plist firefly speed=50
skeleton mega_win.json 700x220
sound sfx/button 0.12
sound bg.mp3 1.0 music
truetype arial.ttf
ignore plugins.json tasks*.json
)",
                 "t.cat", cat);
  ASSERT_TRUE(cat.errors.empty()) << cat.errors.front();
  // Two pictures from the brace range, then the sheet, font, particle, skeleton, two sounds and
  // the truetype font make nine. Frame lines go into the sheet before them, three after expansion,
  // and ignore patterns into their own list.
  ASSERT_EQ(cat.entries.size(), 9u);
  EXPECT_EQ(cat.entries[0].name, "s1-1.png");
  EXPECT_EQ(cat.entries[0].option("text"), "BIG WIN");
  EXPECT_EQ(cat.entries[0].width, 231);
  const Entry& sheet = cat.entries[2];
  ASSERT_EQ(sheet.kind, Kind::Sheet);
  ASSERT_EQ(sheet.frames.size(), 3u);
  EXPECT_FALSE(sheet.frames[0].rotated);
  EXPECT_TRUE(sheet.frames[2].rotated);
  EXPECT_EQ(cat.entries[3].size, 48);
  EXPECT_EQ(cat.entries[4].name, "psx_firefly.plist");
  EXPECT_EQ(cat.entries[4].preset, "firefly");
  EXPECT_EQ(cat.entries[5].name, "mega_win");
  EXPECT_EQ(cat.entries[6].name, "button");
  EXPECT_DOUBLE_EQ(cat.entries[6].seconds, 0.12);
  EXPECT_FALSE(cat.entries[6].music);
  EXPECT_EQ(cat.entries[7].name, "bg");
  EXPECT_TRUE(cat.entries[7].music);
  EXPECT_EQ(cat.entries[8].kind, Kind::TrueType);
  EXPECT_EQ(cat.ignored, (std::vector<std::string>{"plugins.json", "tasks*.json"}));
}

TEST(CatalogueParse, ReportsBadLinesAndKeepsTheRest) {
  Catalogue cat;
  parseCatalogue(R"(frame orphan.png 10x10
picture nosize.png
picture big.png 99999x10
picture ../escape.png 10x10
picture /abs.png 10x10
picture wrong.gif 10x10
painting x.png 10x10
font f.fnt tiny
sound s 600
picture "unterminated.png 10x10
picture good.png 10x10
picture good.png 20x20
sheet empty.plist
frame a.png 0x10
picture typo.png 10x10 colour=#ffffff
picture shape.png 10x10 shape=hexagon
picture tint.png 10x10 color=red
particle p.plist sparkles
)",
                 "bad.cat", cat);
  ASSERT_EQ(cat.entries.size(), 2u);  // good.png once, and the sheet
  EXPECT_EQ(cat.entries[0].name, "good.png");
  EXPECT_EQ(cat.entries[0].width, 10);
  EXPECT_EQ(cat.errors.size(), 16u);
  for (const auto& e : cat.errors) EXPECT_EQ(e.rfind("bad.cat:", 0), 0u) << e;
  EXPECT_NE(cat.errors[0].find("bad.cat:1:"), std::string::npos);
}

TEST(CatalogueNames, KnowsTheFolderAndExtensionVariants) {
  Catalogue cat;
  parseCatalogue("sound button\nparticle p.plist burst\nskeleton sk 10x10\nsheet s.plist\nframe f.png 4x4\n"
                 "sheet d/t.plist texture=atlas.png\nframe g.png 4x4\n",
                 "t.cat", cat);
  // The names must come back sorted, as binary_search relies on it. A sheet's picture defaults to
  // its name with _sheet.png, while texture=atlas.png on d/t.plist becomes d/atlas.png, in the
  // sheet's folder.
  auto names = cat.knownNames();
  for (const char* n : {"button", "sfx/button", "button.mp3", "sfx/button.mp3", "p.plist", "psx/p.plist", "sk.json",
                        "sk.atlas", "s.plist", "s_sheet.png", "f.png", "d/t.plist", "d/atlas.png", "g.png"})
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), n)) << n;
}

}  // namespace
}  // namespace mzo::assets
