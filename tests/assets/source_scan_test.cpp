/*
 * Checks how asset names are collected from C++ source text and compared with the files that
 * exist. scanSource turns a text into references, each with the name as written, a glob pattern
 * and its place as file and line. globMatch decides whether a pattern fits a name, and
 * missingReferences reports the references that nothing accounts for. Texts and file lists are
 * passed in as values, so no source tree is needed.
 */
#include "assets/source_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mzo::assets {
namespace {

std::vector<std::string> names(const std::vector<Reference>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r.name);
  return out;
}

TEST(SourceScan, FindsAssetLiteralsAndSoundNames) {
  const char* source = R"SRC(
#include "slot/engine.h"
#include <vector>
#define TITLE_SHEET "title_btns.plist"
// Sprite::create("commented.png");
/* Util::playEffect("commented_sound"); "block.png" */
void f() {
  auto bg = Sprite::create("game_bg1.png");
  label->setFntFile("fnt_lastwin.fnt");
  Util::playEffect("sfx/button", false);
  Util::playBackMusic("bg", true);
  conf.sound_stop = "symbol_roll";
  wwBusterConf b{"bust", "smoke", 16, 3, true, "sfx/symbol_bomb"};
  auto name = StringUtils::format("s%d-%d.png", id, code);
  auto wild = "s" + std::to_string(id) + "-wild.png";
  auto bonus = prefix + "bonus.png";
  auto raw = R"x(skel/mega_win.json)x";
  char c = '"'; int n = 1'000;
  if (ends(name, ".png")) {}
  std::string url = "http://host/pic.png";
  setting("sound_on", true); const char* kSoundKey = "sound_on";
  std::string s = "not an asset";
  auto esc = "quote\"inside.png";
}
)SRC";
  auto refs = scanSource(source, "x.cpp");
  // In source order. The literals in comments, the bare ".png" suffix, the URL, the setting key
  // and the name with an escaped quote are left out.
  std::vector<std::string> expected = {"title_btns.plist", "game_bg1.png", "fnt_lastwin.fnt", "sfx/button", "bg",
                                       "symbol_roll", "sfx/symbol_bomb", "s%d-%d.png", "-wild.png",
                                       "bonus.png", "skel/mega_win.json"};
  EXPECT_EQ(names(refs), expected);
  ASSERT_GE(refs.size(), 9u);
  EXPECT_EQ(refs[1].where, "x.cpp:8");
  // Each printf field becomes a star, and a literal joined to other text gets a star on the joined
  // side.
  EXPECT_EQ(refs[7].pattern, "s*-*.png");
  EXPECT_EQ(refs[8].pattern, "*-wild.png");
  EXPECT_EQ(refs[9].pattern, "*bonus.png");
}

TEST(SourceScan, SurvivesAnyContent) {
  // The length 9 is given because that text begins with a zero byte, at which a string built from
  // the pointer alone would end.
  const std::string nasty[] = {"", "\"", "R\"(", "R\"abc(never closed", "/* open", "'", "\"a.png", "#define",
                               std::string("\0\xff\"x.png\"", 9), "u8\"q.png\" L'x'"};
  for (const auto& text : nasty) {
    auto refs = scanSource(text, "n.cpp");
    for (const auto& r : refs) EXPECT_FALSE(r.name.empty());
  }
  EXPECT_EQ(names(scanSource(std::string("\0\xff\"x.png\"", 9), "n.cpp")), std::vector<std::string>{"x.png"});
  EXPECT_EQ(names(scanSource("u8\"q.png\" L'x'", "n.cpp")), std::vector<std::string>{"q.png"});
}

TEST(SourceScan, GlobMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A star may match nothing, a question mark needs exactly one character, and the pattern must
  // fit the whole text.
  const Case cases[] = {{"s*-*.png", "s10-wild.png", true}, {"*-wild.png", "s1-wild.png", true},
                        {"*-wild.png", "s1-bonus.png", false}, {"tasks*.json", "tasks10.json", true},
                        {"a?c", "abc", true},                  {"a?c", "ac", false},
                        {"*", "", true},                       {"x", "xy", false}};
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(SourceScan, MissingHonoursPatternsIgnoresAndDataFiles) {
  std::vector<Reference> refs = {
      {"game_bg1.png", "game_bg1.png", "a:1"},       {"s%d-%d.png", "s*-*.png", "a:2"},
      {"nowhere.png", "nowhere.png", "a:3"},         {"plugins.json", "plugins.json", "a:4"},
      {"tasks3.json", "tasks3.json", "a:5"},         {"z%d.png", "z*.png", "a:6"},
      {"data/rewards.json", "data/rewards.json", "a:7"}};
  // s1-1.png satisfies s*-*.png, tasks3.json fits the ignore pattern, and data/rewards.json is
  // covered by the bare file name rewards.json. z*.png fits nothing and stays.
  std::vector<std::string> known = {"game_bg1.png", "s1-1.png"};
  auto missing = missingReferences(refs, known, {"tasks*.json"}, {"plugins.json", "rewards.json"});
  EXPECT_EQ(names(missing), (std::vector<std::string>{"nowhere.png", "z%d.png"}));
}

}  // namespace
}  // namespace mzo::assets
