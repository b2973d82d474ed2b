// The generated tree in the build folder: every catalogued asset exists and reads back.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "asset_files.h"
#include "assets/art.h"
#include "assets/catalogue.h"
#include "assets/generator.h"
#include "assets/sound_check.h"

namespace mzo::assets {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The catalogue and the output root are loaded once for the suite and shared by the tests, which
// only read them. SetUp lets no test run without both, and forEach hands a test the entries of one
// kind.
class GeneratedTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The build compiles its own folders in; the environment may point elsewhere.
    const char* src = std::getenv("MZO_SOURCE_DIR");
    const char* build = std::getenv("MZO_BUILD_DIR");
    catalogue_ = new Catalogue(loadCatalogue(std::string(src ? src : MZO_ASSETS_SOURCE_DIR) + "/assets/catalogue"));
    root_ = new fs::path(fs::path(build ? build : MZO_ASSETS_BUILD_DIR) / "assets");
  }
  // A fatal failure here makes the framework skip the test body, so the tests can use the root and
  // loop over the entries without checking again.
  void SetUp() override {
    ASSERT_FALSE(catalogue_->entries.empty()) << "no catalogue";
    ASSERT_TRUE(fs::is_directory(*root_)) << *root_ << " is missing: build the mzo_assets target";
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    delete root_;
    catalogue_ = nullptr;
    root_ = nullptr;
  }

  // Minus one marks a picture that could not be loaded, so a missing file fails the size checks of
  // the tests.
  struct Size {
    int w = -1, h = -1;
  };
  static Size pictureSize(const fs::path& p) {
    SDL_Surface* s = IMG_Load(p.string().c_str());
    if (!s) return {};
    Size size{s->w, s->h};
    SDL_FreeSurface(s);
    return size;
  }
  // Halves round away from zero and the result is at least 1: 25 gives 13, 24 gives 12 and 1 gives
  // 1. The sd checks compare exactly, so the generator has to round the same way.
  static int half(int v) { return std::max(1, static_cast<int>(std::lround(v * 0.5))); }

  // Runs check on each entry of one kind. The count makes a test fail when the catalogue holds no
  // such entry, where the loop alone would pass without checking a thing. An ASSERT inside check
  // leaves just that call, so the next entry is still checked.
  template <class F>
  void forEach(Kind kind, F check) {
    int seen = 0;
    for (const auto& e : catalogue_->entries) {
      if (e.kind != kind) continue;
      ++seen;
      SCOPED_TRACE(e.origin + " " + e.name);
      check(e);
    }
    EXPECT_GT(seen, 0) << "the catalogue has no " << kindName(kind);
  }

  static Catalogue* catalogue_;
  static fs::path* root_;
};
Catalogue* GeneratedTree::catalogue_ = nullptr;
fs::path* GeneratedTree::root_ = nullptr;

TEST_F(GeneratedTree, CatalogueIsClean) {
  for (const auto& e : catalogue_->errors) ADD_FAILURE() << e;
}

TEST_F(GeneratedTree, EveryOutputExists) {
  for (const auto& e : catalogue_->entries)
    for (const auto& o : outputsOf(e)) EXPECT_TRUE(fs::is_regular_file(*root_ / o)) << o << " (" << e.origin << ")";
}

TEST_F(GeneratedTree, PicturesLoadAtTheirSizeInBothSets) {
  forEach(Kind::Picture, [&](const Entry& e) {
    Size hd = pictureSize(*root_ / "hd" / e.name), sd = pictureSize(*root_ / "sd" / e.name);
    EXPECT_EQ(hd.w, e.width);
    EXPECT_EQ(hd.h, e.height);
    EXPECT_EQ(sd.w, half(e.width));
    EXPECT_EQ(sd.h, half(e.height));
  });
}

// Pictures a scene lays over others keep their art inside their size: clear corners around it,
// visible art within, in both sets; sheet frames are read out of their atlas.
TEST_F(GeneratedTree, LayeredPicturesAreTransparentAroundTheirArt) {
  const std::set<std::string> layered{"button", "circle", "ring", "star", "soft", "title", "symbol", "digit",
                                      "wheel", "pointer", "role"};
  int checked = 0;
  auto check = [&](const Pixels& p, int x0, int y0, int w, int h, const std::string& what) {
    ASSERT_GT(p.w, 0) << what;
    int seen = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) seen += p.alpha(x, y) > 0;
    EXPECT_GT(seen, w * h / 10) << what << ": hardly any art";
    for (auto [x, y] : {std::pair{x0, y0}, {x0 + w - 1, y0}, {x0, y0 + h - 1}, {x0 + w - 1, y0 + h - 1}})
      EXPECT_LT(p.alpha(x, y), 8) << what << ": a corner is covered, the art fills or leaves its size";
    ++checked;
  };
  for (const auto& e : catalogue_->entries) {
    for (const char* set : {"hd", "sd"}) {
      bool jpg = e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".jpg") == 0;  // opaque by format
      if (e.kind == Kind::Picture && !jpg && layered.count(art::familyOf(e.name, e.width, e.height, e.options)))
        check(pixelsOf((*root_ / set / e.name).string()), 0, 0, set[0] == 'h' ? e.width : half(e.width),
              set[0] == 'h' ? e.height : half(e.height), std::string(set) + "/" + e.name);
      if (e.kind != Kind::Sheet) continue;
      auto sheet = parseSheet(readFile((*root_ / set / e.name).string()));
      ASSERT_TRUE(sheet);
      Pixels atlas = pixelsOf((*root_ / set / fs::path(e.name).parent_path() / sheet->texture).string());
      for (size_t i = 0; i < sheet->frames.size() && i < e.frames.size(); ++i) {
        const auto& f = sheet->frames[i];
        if (!layered.count(art::familyOf(e.frames[i].name, e.frames[i].width, e.frames[i].height, e.frames[i].options)))
          continue;
        check(atlas, f.x, f.y, f.rotated ? f.h : f.w, f.rotated ? f.w : f.h, std::string(set) + "/" + f.name);
      }
    }
  }
  EXPECT_GT(checked, 300);
}

// The map cycles its twelve tiles: each tile's right edge meets the next one's left edge, the
// twelfth meets the first.
TEST_F(GeneratedTree, LobbyTilesJoinIntoOneLandscape) {
  for (int n = 1; n <= 12; ++n) {
    Pixels a = pixelsOf((*root_ / "hd" / ("lobby_bg" + std::to_string(n) + ".jpg")).string());
    Pixels b = pixelsOf((*root_ / "hd" / ("lobby_bg" + std::to_string(n % 12 + 1) + ".jpg")).string());
    ASSERT_TRUE(a.w > 0 && b.w > 0 && a.h == b.h);
    double step = 0, inside = 0;
    for (int y = 0; y < a.h; ++y)
      for (int c = 0; c < 3; ++c) {
        auto at = [&](const Pixels& p, int x) { return static_cast<double>(p.rgba[(static_cast<size_t>(y) * p.w + x) * 4 + c]); };
        step += std::fabs(at(a, a.w - 1) - at(b, 0));
        inside += std::fabs(at(a, a.w / 2) - at(a, a.w / 2 + 1));
      }
    step /= a.h * 3, inside /= a.h * 3;
    EXPECT_LT(step, inside + 4) << "lobby_bg" << n << " does not join lobby_bg" << n % 12 + 1;
  }
}

TEST_F(GeneratedTree, SheetFramesLieInsideTheirAtlasWithoutOverlap) {
  // Gathered over all sheets and both sets, so one rotated frame anywhere satisfies the check at
  // the end.
  bool anyRotated = false;
  forEach(Kind::Sheet, [&](const Entry& e) {
    for (const char* set : {"hd", "sd"}) {
      auto sheet = parseSheet(readFile((*root_ / set / e.name).string()));
      ASSERT_TRUE(sheet) << set;
      EXPECT_EQ(sheet->format, 2);
      // The texture name is taken relative to the sheet's own folder: a sheet ui/a.plist naming
      // a.png needs ui/a.png in the same set.
      Size page = pictureSize(*root_ / set / fs::path(e.name).parent_path() / sheet->texture);
      ASSERT_GT(page.w, 0) << sheet->texture;
      // Fatal, because the loop indexes both lists with i. The frames must also keep the order of
      // the catalogue.
      ASSERT_EQ(sheet->frames.size(), e.frames.size());
      for (size_t i = 0; i < e.frames.size(); ++i) {
        const auto& f = sheet->frames[i];
        EXPECT_EQ(f.name, e.frames[i].name);
        EXPECT_EQ(f.rotated, e.frames[i].rotated);
        int w = std::string(set) == "hd" ? e.frames[i].width : half(e.frames[i].width);
        int h = std::string(set) == "hd" ? e.frames[i].height : half(e.frames[i].height);
        EXPECT_EQ(f.w, w);
        EXPECT_EQ(f.h, h);
        EXPECT_EQ(f.sourceW, w);
        EXPECT_EQ(f.sourceH, h);
        // A rotated frame takes h x w pixels of the atlas.
        int aw = f.rotated ? f.h : f.w, ah = f.rotated ? f.w : f.h;
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + aw, page.w) << f.name;
        EXPECT_LE(f.y + ah, page.h) << f.name;
        for (size_t j = 0; j < i; ++j) {
          const auto& g = sheet->frames[j];
          int gw = g.rotated ? g.h : g.w, gh = g.rotated ? g.w : g.h;
          // Two rectangles are apart when one ends at or before the start of the other on either
          // axis. Sharing an edge is allowed: a frame at x 0 with width 10 and its neighbour at x
          // 10 pass. Keeping j below i covers each pair once.
          bool apart = f.x + aw <= g.x || g.x + gw <= f.x || f.y + ah <= g.y || g.y + gh <= f.y;
          EXPECT_TRUE(apart) << f.name << " overlaps " << g.name;
        }
        anyRotated = anyRotated || f.rotated;
      }
    }
  });
  EXPECT_TRUE(anyRotated) << "the demo sheet should exercise the rotated path";
}

TEST_F(GeneratedTree, FontsReferTheirPageAndCoverTheGameCharacters) {
  forEach(Kind::Font, [&](const Entry& e) {
    for (const char* set : {"hd", "sd"}) {
      auto fnt = parseFnt(readFile((*root_ / set / e.name).string()));
      ASSERT_TRUE(fnt) << set;
      // Unlike a sheet's texture, the page is looked up from the set's root and not from the
      // folder of the font file.
      Size page = pictureSize(*root_ / set / fnt->page);
      EXPECT_EQ(page.w, fnt->scaleW);
      EXPECT_EQ(page.h, fnt->scaleH);
      EXPECT_GT(fnt->lineHeight, 0);
      EXPECT_GT(fnt->base, 0);
      // Printable ASCII needs just to be present, since a space may have no ink; the characters
      // below must have a width and an advance as well.
      for (int c = 32; c < 127; ++c) EXPECT_TRUE(fnt->chars.count(c)) << "char " << c;
      for (char c : std::string("0123456789,.:$+-xX%")) {
        ASSERT_TRUE(fnt->chars.count(c));
        const auto& ch = fnt->chars.at(c);
        EXPECT_GT(ch.w, 0) << c;
        EXPECT_GT(ch.xadvance, 0) << c;
      }
      // Digits stand on the baseline: their ink ends at `base`, give or take the outline.
      for (char c : std::string("0123456789")) {
        const auto& ch = fnt->chars.at(c);
        // The allowance grows with the font: a line height of 40 gives 2 + 4 = 6 pixels.
        EXPECT_NEAR(ch.yoffset + ch.h, fnt->base, 2 + fnt->lineHeight / 10) << c;
      }
      for (const auto& [id, ch] : fnt->chars) {
        EXPECT_LE(ch.x + ch.w, page.w) << id;
        EXPECT_LE(ch.y + ch.h, page.h) << id;
      }
    }
  });
}

TEST_F(GeneratedTree, ParticlesCarryEveryDocumentedKey) {
  const char* keys[] = {"emitterType", "duration", "maxParticles", "angle", "angleVariance", "speed", "speedVariance",
                        "gravityx", "gravityy", "particleLifespan", "particleLifespanVariance", "startParticleSize",
                        "startParticleSizeVariance", "finishParticleSize", "finishParticleSizeVariance",
                        "startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha", "finishColorRed",
                        "finishColorGreen", "finishColorBlue", "finishColorAlpha", "sourcePositionVariancex",
                        "sourcePositionVariancey", "blendFuncSource", "blendFuncDestination", "textureFileName",
                        "maxRadius", "minRadius", "rotatePerSecond", "radialAcceleration", "tangentialAcceleration"};
  forEach(Kind::Particle, [&](const Entry& e) {
    auto plist = parseFlatPlist(readFile((*root_ / "psx" / e.name).string()));
    for (const char* k : keys) EXPECT_TRUE(plist.count(k)) << k;
    // stoi throws on text that does not start with a number, and the framework reports the
    // exception as a failure of this test.
    EXPECT_GT(std::stoi(plist["maxParticles"]), 0);
    for (const char* k : {"blendFuncSource", "blendFuncDestination"}) {
      int v = std::stoi(plist[k]);
      EXPECT_TRUE(v == 0 || v == 1 || (v >= 768 && v <= 775)) << k << "=" << v;
    }
    EXPECT_GT(pictureSize(*root_ / "psx" / fs::path(e.name).parent_path() / plist["textureFileName"]).w, 0);
  });
}

TEST_F(GeneratedTree, SkeletonsReferOnlyRegionsOfTheirAtlas) {
  forEach(Kind::Skeleton, [&](const Entry& e) {
    for (const char* set : {"hd", "sd"}) {
      Json::Value doc;
      Json::CharReaderBuilder builder;
      std::string errors, text = readFile((*root_ / set / (e.name + ".json")).string());
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &doc, &errors)) << errors;
      EXPECT_EQ(doc["format"].asString(), "mzo-skeleton");
      auto atlas = parseAtlas(readFile((*root_ / set / doc["atlas"].asString()).string()));
      ASSERT_TRUE(atlas);
      Size page = pictureSize(*root_ / set / atlas->page);
      EXPECT_EQ(page.w, atlas->w);
      EXPECT_EQ(page.h, atlas->h);
      // Banner, glow and spark are layered over the reels: drawn inside their region, its corners clear.
      Pixels pixels = pixelsOf((*root_ / set / atlas->page).string());
      ASSERT_GT(pixels.w, 0);
      for (const auto& [name, r] : atlas->regions) {
        EXPECT_LE(r.x + r.w, atlas->w) << name;
        EXPECT_LE(r.y + r.h, atlas->h) << name;
        int seen = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
          for (int x = r.x; x < r.x + r.w; ++x) seen += pixels.alpha(x, y) > 0;
        EXPECT_GT(seen, r.w * r.h / 10) << name << ": hardly any art";
        for (auto [x, y] : {std::pair{r.x, r.y}, {r.x + r.w - 1, r.y}, {r.x, r.y + r.h - 1}, {r.x + r.w - 1, r.y + r.h - 1}})
          EXPECT_LT(pixels.alpha(x, y), 8) << name << ": a corner is covered";
      }
      for (const char* anim : {"animation", "idle"}) {
        const Json::Value& frames = doc["animations"][anim]["frames"];
        ASSERT_TRUE(frames.isArray() && frames.size() > 0) << anim;
        for (const auto& f : frames) {
          EXPECT_GT(f["duration"].asDouble(), 0);
          for (const auto& s : f["sprites"]) EXPECT_TRUE(atlas->regions.count(s["region"].asString()));
        }
      }
    }
  });
}

TEST_F(GeneratedTree, SoundsDecodeAsMp3) {
  // The last argument 0 keeps a driver the caller has already chosen; otherwise the dummy driver
  // lets the test run without a sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  Mix_Init(MIX_INIT_MP3);
  ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
  int rate = 0, channels = 0;
  Uint16 format = 0;
  // The device may open with another spec than the one asked for, and Mix_LoadWAV converts to the
  // opened one, so lengths are worked out from the queried values. At 22050 Hz, mono, 16 bits that
  // is 44100 bytes a second, and a chunk of 8820 bytes lasts 0.2 s.
  ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
  double bytesPerSecond = rate * channels * (SDL_AUDIO_BITSIZE(format) / 8.0);
  forEach(Kind::Sound, [&](const Entry& e) {
    auto path = *root_ / "sfx" / (e.name + ".mp3");
    std::string bytes = readFile(path.string());
    ASSERT_GT(bytes.size(), 100u);
    bool id3 = bytes.compare(0, 3, "ID3") == 0;
    // An MPEG audio frame starts with eleven set bits: the whole first byte and the top three bits
    // of the second.
    bool sync = static_cast<unsigned char>(bytes[0]) == 0xff && (static_cast<unsigned char>(bytes[1]) & 0xe0) == 0xe0;
    EXPECT_TRUE(id3 || sync);
    Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    // The decoded length is close to the catalogue's duration (the encoder adds a little padding).
    double seconds = chunk->alen / bytesPerSecond;
    EXPECT_GT(seconds, e.seconds * 0.8);
    EXPECT_LT(seconds, e.seconds + 0.3);
    Mix_FreeChunk(chunk);
  });
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Each sound as the game hears it (SDL2_mixer's decoder): it lasts its line's length, peaks
// under −1 dBFS and keeps its class's loudness; a loop's last sample leads into its first
// like any two neighbours, with no gap of silence at the seam.
TEST_F(GeneratedTree, SoundsKeepLengthPeakLoudnessAndLoopsJoin) {
  int loops = 0;
  forEach(Kind::Sound, [&](const Entry& e) {
    SoundStats st = measureSound((*root_ / "sfx" / (e.name + ".mp3")).string());
    ASSERT_TRUE(st.ok) << st.error;
    EXPECT_NEAR(st.seconds, e.seconds, 0.03);
    EXPECT_LE(st.peakDb, -1.0);
    std::string cls = soundClass(e);
    EXPECT_NEAR(st.lufs, loudnessTarget(cls), 2.0) << cls;
    if (e.option("loop") != "1") return;
    ++loops;
    const auto& x = st.samples;
    ASSERT_GT(x.size(), 4410u);
    std::vector<double> steps;
    for (size_t i = x.size() - 2205; i + 1 < x.size(); ++i) steps.push_back(std::fabs(x[i + 1] - x[i]));
    for (size_t i = 0; i < 2205; ++i) steps.push_back(std::fabs(x[i + 1] - x[i]));
    std::sort(steps.begin(), steps.end());
    double typical = steps[steps.size() * 99 / 100];  // a large step the music itself makes
    EXPECT_LE(std::fabs(x.back() - x.front()), typical + 1e-3) << "a click at the seam";
    auto rms = [&](size_t from, size_t n) {
      double sum = 0;
      for (size_t i = from; i < from + n; ++i) sum += x[i] * x[i];
      return std::sqrt(sum / n);
    };
    double whole = rms(0, x.size());
    EXPECT_GT(rms(0, 441), whole * 0.05) << "the loop starts with a gap";
    EXPECT_GT(rms(x.size() - 441, 441), whole * 0.05) << "the loop ends with a gap";
  });
  EXPECT_GE(loops, 3);
}

// The loudness meter reads a 997 Hz sine at −20 dBFS as BS.1770 says: −23 LUFS.
TEST(SoundCheck, LoudnessOfAReferenceSine) {
  std::vector<float> x(22050 * 3);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 997 * i / 22050.0));
  EXPECT_NEAR(loudness(x, 22050), -23.0, 0.3);
}

}  // namespace
}  // namespace mzo::assets
