// The generator on small catalogues in a temporary folder: outputs, the cache, clean-up, errors.
#include "assets/generator.h"

#include "assets/gallery.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asset_files.h"
#include "support/temp_dir.h"

namespace mzo::assets {
namespace {

namespace fs = std::filesystem;

// For texts that parse without errors; a text with a parse error fails the calling test here.
Catalogue parse(const std::string& text) {
  Catalogue cat;
  parseCatalogue(text, "t.cat", cat);
  EXPECT_TRUE(cat.errors.empty()) << (cat.errors.empty() ? "" : cat.errors.front());
  return cat;
}

GeneratorOptions optionsFor(const mzo::testing::TempDir& dir) {
  GeneratorOptions o;
  o.outDir = dir.file("out");
  o.generatorId = "test";
  o.artDir = MZO_ASSETS_SOURCE_DIR "/assets/art";
  o.jobs = 2;
  return o;
}

TEST(Generator, RedrawsOnlyWhatChangedAndRemovesWhatLeft) {
  mzo::testing::TempDir dir;
  auto options = optionsFor(dir);
  const std::string base = "picture a.png 40x20\npicture b.png 30x30\nsound tick 0.1\n";
  auto first = generate(parse(base), options);
  EXPECT_TRUE(first.errors.empty()) << first.errors.front();
  // The counts are of entries, not files: each picture writes an hd and an sd file, yet the three
  // entries give 3.
  EXPECT_EQ(first.generated, 3);
  EXPECT_TRUE(fs::exists(dir.file("out/hd/a.png")));
  EXPECT_TRUE(fs::exists(dir.file("out/sd/a.png")));
  EXPECT_TRUE(fs::exists(dir.file("out/sfx/tick.mp3")));
  EXPECT_FALSE(fs::exists(dir.file("out/sfx/tick.mp3.wav")));

  auto again = generate(parse(base), options);
  EXPECT_EQ(again.generated, 0);
  EXPECT_EQ(again.cached, 3);

  auto changed = generate(parse("picture a.png 40x24\npicture b.png 30x30\nsound tick 0.1\n"), options);
  EXPECT_EQ(changed.generated, 1);
  SDL_Surface* s = IMG_Load(dir.file("out/hd/a.png").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->h, 24);
  SDL_FreeSurface(s);

  fs::remove(dir.file("out/sd/b.png"));  // a lost output is redrawn
  // Two changes in one run: b.png is drawn again because its sd file is gone, though its entry is
  // unchanged, and tick has left the catalogue, so its mp3 is deleted.
  auto lost = generate(parse("picture a.png 40x24\npicture b.png 30x30\n"), options);
  EXPECT_EQ(lost.generated, 1);
  EXPECT_EQ(lost.removed, 1);
  EXPECT_TRUE(fs::exists(dir.file("out/sd/b.png")));
  EXPECT_FALSE(fs::exists(dir.file("out/sfx/tick.mp3")));

  // The generator id counts towards the cache as well, so a new id redraws both pictures with no
  // entry changed.
  options.generatorId = "another build of the generator";
  EXPECT_EQ(generate(parse("picture a.png 40x24\npicture b.png 30x30\n"), options).generated, 2);
}

TEST(Generator, ReportsBadEntriesAndStillWritesTheRest) {
  mzo::testing::TempDir dir;
  auto options = optionsFor(dir);
  options.lame = "/nonexistent/lame";
  // These entries get through parse, so their faults show up in generate: a value that is no
  // number, an unknown key, a sheet without frames and a sound whose encoder cannot be started.
  // That leaves ok.png as the one generated entry.
  auto report = generate(parse("particle p.plist burst speed=fast\nparticle q.plist burst nosuchkey=1\n"
                               "sheet empty.plist\nsound beep 0.1\npicture ok.png 8x8\n"),
                         options);
  ASSERT_EQ(report.errors.size(), 4u);
  EXPECT_NE(report.errors[0].find("needs a number"), std::string::npos) << report.errors[0];
  EXPECT_TRUE(fs::exists(dir.file("out/hd/ok.png")));
  EXPECT_EQ(report.generated, 1);
  // Failed entries are not cached: the next run tries them again.
  options.lame = "lame";
  // beep failed before and is tried again, while ok.png comes from the cache: another encoder path
  // does not make pictures stale.
  auto retry = generate(parse("sound beep 0.1\npicture ok.png 8x8\n"), options);
  EXPECT_TRUE(retry.errors.empty());
  EXPECT_EQ(retry.generated, 1);
  EXPECT_EQ(retry.cached, 1);
}

TEST(Generator, ParticleOverridesReachTheFile) {
  mzo::testing::TempDir dir;
  auto report = generate(parse("particle fx/rain.plist rain maxParticles=42 gravityy=-10 texture=drop.png\n"),
                         optionsFor(dir));
  ASSERT_TRUE(report.errors.empty()) << report.errors.front();
  auto keys = testing::parseFlatPlist(testing::readFile(dir.file("out/psx/fx/rain.plist")));
  EXPECT_EQ(keys["maxParticles"], "42");
  EXPECT_EQ(keys["gravityy"], "-10");
  EXPECT_EQ(keys["textureFileName"], "drop.png");
  EXPECT_TRUE(fs::exists(dir.file("out/psx/fx/drop.png")));
}

// A picture shows its art, never its file name: two names with the same line draw the same
// pixels, unless the debugging switch prints the names on them.
TEST(Generator, FileNamesAppearOnlyWithTheDebuggingSwitch) {
  const std::string text = "picture img_option_content.png 300x160 shape=panel color=#3b5bdb\n"
                           "picture img_quit_content.png 300x160 shape=panel color=#3b5bdb\n";
  for (bool names : {false, true}) {
    mzo::testing::TempDir dir;
    auto options = optionsFor(dir);
    options.names = names;
    auto report = generate(parse(text), options);
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
    auto a = testing::pixelsOf(dir.file("out/hd/img_option_content.png")).rgba, b = testing::pixelsOf(dir.file("out/hd/img_quit_content.png")).rgba;
    ASSERT_EQ(a.size(), 300u * 160 * 4);
    EXPECT_EQ(a == b, !names) << (names ? "the switch shows no names" : "a file name is printed on the picture");
  }
}

// The gallery shows every family as a contact sheet and lists every sound with a player.
TEST(Gallery, ShowsEachFamilyAndEverySound) {
  mzo::testing::TempDir dir;
  auto options = optionsFor(dir);
  auto cat = parse("picture btn_ok.png 120x40 text=\"OK\"\npicture img_dialog_bg.png 200x120\nsheet 1.plist\n"
                   "frame s1-1.png 60x50\nsound button 0.12\nsound bg 2 music loop=1 score=demo.score\n");
  options.musicDir = MZO_ASSETS_SOURCE_DIR "/assets/music";
  auto report = generate(cat, options);
  ASSERT_TRUE(report.errors.empty()) << report.errors.front();
  std::string error;
  ASSERT_TRUE(writeGallery(cat, options.outDir, dir.file("gallery"), error)) << error;
  std::string page = testing::readFile(dir.file("gallery/index.html"));
  for (const char* family : {"<h2>button (1)", "<h2>panel (1)", "<h2>sheet 1.plist (1)"})
    EXPECT_NE(page.find(family), std::string::npos) << family;
  for (const char* sound : {"<td>button</td><td>effect</td><td>0.12</td>", "<td>bg</td><td>music</td><td>2.00</td>"})
    EXPECT_NE(page.find(sound), std::string::npos) << sound;
  size_t players = 0;
  for (size_t at = page.find("<audio"); at != std::string::npos; at = page.find("<audio", at + 1)) ++players;
  EXPECT_EQ(players, 2u);
  for (int i = 0; i < 3; ++i) EXPECT_GT(testing::pixelsOf(dir.file("gallery/family" + std::to_string(i) + ".png")).w, 0) << i;
}

TEST(Pack, PlacesEveryItemInsideAPowerOfTwoPageWithoutOverlap) {
  std::vector<PackItem> items;
  // A fixed spread of sizes, from 10 to 99 wide and from 5 to 124 high.
  for (int i = 0; i < 40; ++i) items.push_back(PackItem{10 + (i * 37) % 90, 5 + (i * 53) % 120});
  // With x at least 2 this item needs a page at least 702 wide, so the smallest power of two that
  // can hold it is 1024.
  items.push_back(PackItem{700, 20});
  int w = 0, h = 0;
  pack(items, 2, w, h);
  // A power of two has one bit set, so 64 & 63 is 0 while 96 & 95 is 64. Zero would pass too, but
  // the bounds below rule it out.
  EXPECT_EQ(w & (w - 1), 0);
  EXPECT_EQ(h & (h - 1), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& a = items[i];
    EXPECT_GE(a.x, 2);
    EXPECT_LE(a.x + a.w, w);
    EXPECT_LE(a.y + a.h, h);
    for (size_t j = 0; j < i; ++j) {
      const auto& b = items[j];
      EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace mzo::assets
