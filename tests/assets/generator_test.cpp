// The generator on small catalogues in a temporary folder: outputs, the cache, clean-up, errors.
#include "assets/generator.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asset_files.h"
#include "support/temp_dir.h"

namespace mzo::assets {
namespace {

namespace fs = std::filesystem;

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
  auto lost = generate(parse("picture a.png 40x24\npicture b.png 30x30\n"), options);
  EXPECT_EQ(lost.generated, 1);
  EXPECT_EQ(lost.removed, 1);
  EXPECT_TRUE(fs::exists(dir.file("out/sd/b.png")));
  EXPECT_FALSE(fs::exists(dir.file("out/sfx/tick.mp3")));

  options.generatorId = "another build of the generator";
  EXPECT_EQ(generate(parse("picture a.png 40x24\npicture b.png 30x30\n"), options).generated, 2);
}

TEST(Generator, ReportsBadEntriesAndStillWritesTheRest) {
  mzo::testing::TempDir dir;
  auto options = optionsFor(dir);
  options.lame = "/nonexistent/lame";
  auto report = generate(parse("particle p.plist burst speed=fast\nparticle q.plist burst nosuchkey=1\n"
                               "sheet empty.plist\nsound beep 0.1\npicture ok.png 8x8\n"),
                         options);
  ASSERT_EQ(report.errors.size(), 4u);
  EXPECT_NE(report.errors[0].find("needs a number"), std::string::npos) << report.errors[0];
  EXPECT_TRUE(fs::exists(dir.file("out/hd/ok.png")));
  EXPECT_EQ(report.generated, 1);
  // Failed entries are not cached: the next run tries them again.
  options.lame = "lame";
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

TEST(Pack, PlacesEveryItemInsideAPowerOfTwoPageWithoutOverlap) {
  std::vector<PackItem> items;
  for (int i = 0; i < 40; ++i) items.push_back(PackItem{10 + (i * 37) % 90, 5 + (i * 53) % 120});
  items.push_back(PackItem{700, 20});
  int w = 0, h = 0;
  pack(items, 2, w, h);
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
