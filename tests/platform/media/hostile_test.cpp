// Hostile asset files: each is refused (or the bad part skipped) with one log line, never a
// crash, a hang or undefined behaviour (the sanitizer builds run these too).
#include <fstream>
#include <iterator>
#include <tuple>

#include "media_fixture.h"
#include "support/hostile_pictures.h"
#include "platform/media/image.h"
#include "platform/media/particle_system.h"
#include "platform/media/plist.h"
#include "platform/media/skeleton.h"
#include "platform/media/text.h"
#include "platform/renderer.h"
#include "platform/scene.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

using engine::Director;
using engine::Image;
using engine::ParticleSystem;
using engine::SkeletonAnimation;
using engine::SpriteFrameCache;

// Feeds damaged pictures, property lists, sprite sheets, bitmap fonts, particle files, skeletons
// and sounds to the engine's loaders and checks how they refuse them. The bad inputs are typed out
// in place or cut and patched from good assets, so that the fault under test stands out in a file
// that is otherwise plausible. A typical test walks a table of cases: it writes a case to the test
// folder, opens a LogCapture, loads the file, then checks the result and the number of log lines.
// Pictures and fonts fail with false or a null pointer, while particle systems and skeletons still
// give a node, whose isLoaded() is false.
std::string readAll(const std::string& path) {
  // Binary mode keeps the bytes as stored, which matters because the tests patch them by offset. A
  // file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Joins n copies of s; zero or a negative n gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Gives these tests their own suite name on top of the shared MediaTest setup. The plist test
// below uses plain TEST, since it parses strings in memory and needs no folder or assets.
class HostileTest : public MediaTest {};

TEST_F(HostileTest, PicturesAreDecodedByContentAndGarbageIsRefused) {
  Image card;
  ASSERT_TRUE(card.initWithImageFile("demo_card.png"));
  // A JPEG saved under a .png name still decodes: the bytes decide, not the name.
  ASSERT_TRUE(card.saveToFile(dir_.file("photo.jpg")));
  std::string jpeg = write("really_a_jpeg.png", readAll(dir_.file("photo.jpg")));
  Image wrongName;
  EXPECT_TRUE(wrongName.initWithImageFile(jpeg));
  // JPEG is lossy in its pixel values but keeps the size, so the card's width of 300 must survive
  // the round trip.
  EXPECT_EQ(wrongName.getWidth(), 300);

  // The engine resolves the bare name given to initWithImageFile, but readAll opens plain paths,
  // so the asset folder has to be spelled out.
  std::string png = readAll(assetRoot() + "/hd/demo_card.png");
  // 33 bytes are the 8-byte PNG signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and
  // 4 checksum bytes. Width sits at offsets 16 to 19 and height at 20 to 23, high byte first,
  // which is why the loop puts 0x7f at 16 and 20 and 0xff in the rest.
  std::string hugeHeader = png.substr(0, 33);
  // IHDR width and height of 0x7fffffff, with the body cut off.
  for (int i = 16; i < 24; ++i) hugeHeader[i] = (i == 16 || i == 20) ? '\x7f' : '\xff';
  // The name is both the file name and the label in failure messages, so it must differ between
  // cases.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage.png", repeat("not a picture at all ", 50)},
      {"header_only.png", png.substr(0, 8)},
      {"huge_header.png", hugeHeader},
      {"half_jpeg.jpg", readAll(dir_.file("photo.jpg")).substr(0, 40)},
      {"empty.png", ""},
  };
  // The LogCapture lives inside the loop body, so the count starts again for each case.
  for (const Case& c : cases) {
    LogCapture log;
    Image image;
    EXPECT_FALSE(image.initWithImageFile(write(c.name, c.bytes))) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    // The sprite gets the same bytes under a second name, so it has to load a path that was not
    // asked for before. This runs after the line count because it may log a line of its own.
    EXPECT_EQ(engine::Sprite::create(write(std::string("s_") + c.name, c.bytes)), nullptr) << c.name;
  }
}

TEST_F(HostileTest, PicturesAnnouncingHugeSizesAreRefusedBeforeDecoding) {
  Image card;
  ASSERT_TRUE(card.initWithImageFile("demo_card.png"));
  ASSERT_TRUE(card.saveToFile(dir_.file("photo.jpg")));
  std::string png = readAll(assetRoot() + "/hd/demo_card.png");
  std::string jpeg = readAll(dir_.file("photo.jpg"));
  std::string widePng = png;
  // The PNG width is stored high byte first: 0x4e20 is 78 * 256 + 32 = 20000. The height stays at
  // 200, which gives the 20000x200 expected in the log.
  widePng[16] = 0, widePng[17] = 0, widePng[18] = '\x4e', widePng[19] = '\x20';  // 20000 wide
  std::string tallJpeg = jpeg;
  // 0xff 0xc0 is the JPEG marker of a baseline frame header. After its two bytes come a 2-byte
  // length and a 1-byte precision, so the height starts at offset 5. The assertion below stops the
  // test if the saved file has no such marker, before the offsets are used.
  size_t sof = tallJpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  // 0xea60 is 234 * 256 + 96 = 60000, again high byte first; the width that follows it is left at
  // 300.
  tallJpeg[sof + 5] = '\xea', tallJpeg[sof + 6] = '\x60';  // 60000 high
  for (const auto& [name, bytes, size] : {std::tuple{"wide.png", widePng, "20000x200"},
                                          std::tuple{"tall.jpg", tallJpeg, "300x60000"}}) {
    LogCapture log;
    Image image;
    EXPECT_FALSE(image.initWithImageFile(write(name, bytes))) << name;
    EXPECT_EQ(log.lines().size(), 1u) << name;
    // The logged size must be the patched one. This shows that the refusal came from the header
    // and not from a decoder failing later on the body, which no longer matches it.
    EXPECT_TRUE(log.contains(std::string("announces ") + size)) << name;
  }
  Image photo;
  // The unpatched JPEG must still load, so the size limit does not turn away an ordinary picture.
  EXPECT_TRUE(photo.initWithImageFile(dir_.file("photo.jpg")));
}

// Only PNG and JPEG reach a decoder: SDL_image's others (SVG, GIF, TGA, …) allocate whatever
// the bytes announce (14 GB for the 105-byte SVG, 17 GB for the 29-byte GIF).
TEST_F(HostileTest, PicturesOfFormatsWeDoNotShipAreRefusedUnread) {
  using mzo::testing::kHugeGif;
  using mzo::testing::kHugeSvg;
  // The sizes are pinned because the point of these inputs is how few bytes announce so much
  // memory.
  ASSERT_EQ(kHugeSvg.size(), 105u);
  ASSERT_EQ(kHugeGif.size(), 29u);
  // The renamed entries show that a picture extension does not let other content through. The BMP
  // header needs its explicit length of 14: it holds zero bytes, and without the length the string
  // would end after three characters.
  const std::pair<const char*, std::string> cases[] = {
      {"huge.svg", kHugeSvg},
      {"huge.gif", kHugeGif},
      {"svg_named.png", kHugeSvg},
      {"gif_named.jpg", kHugeGif},
      {"tiny.bmp", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14) + std::string(44, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    LogCapture log;
    Image image;
    EXPECT_FALSE(image.initWithImageFile(write(name, bytes))) << name;
    EXPECT_EQ(log.lines().size(), 1u) << name;
    EXPECT_TRUE(log.contains("neither PNG nor JPEG")) << name;
    // The same bytes are offered from memory too, since that entry point takes no file and must
    // apply the same check. Its log output comes after the line count and does not disturb it.
    EXPECT_EQ(engine::media::TextureStore::shared().addImageData(
                  name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              nullptr)
        << name;
  }
}

TEST(PlistHostileTest, DeepNestingAndEntityBombsAreRefusedOrLeftUnexpanded) {
  Json::Value v;
  std::string error;
  // The tags are balanced, so depth is the one reason to refuse the text. A parser that calls
  // itself for each level would run out of stack here without a limit.
  const std::string deepArrays = "<plist>" + repeat("<array>", 100000) + repeat("</array>", 100000) + "</plist>";
  EXPECT_FALSE(engine::media::parsePlist(deepArrays, v, error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
  // The same depth through dictionaries, the other container that can nest; each level needs a
  // key, and the innermost value is a plain true.
  const std::string deepDicts = "<plist>" + repeat("<dict><key>k</key>", 100000) + "<true/>" +
                                repeat("</dict>", 100000) + "</plist>";
  EXPECT_FALSE(engine::media::parsePlist(deepDicts, v, error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
  // Entities of a document type are never expanded: the text stays as written.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity names the one before it ten times. With a standing for 10 characters, b stands for
  // 100 and j for 10,000,000,000, so expanding the short text below would exhaust memory.
  for (char c = 'b'; c <= 'j'; ++c)
    bomb += std::string("<!ENTITY ") + c + " \"" + repeat(std::string("&") + char(c - 1) + ";", 10) + "\">";
  bomb += "]><plist><dict><key>s</key><string>&j;</string></dict></plist>";
  ASSERT_TRUE(engine::media::parsePlist(bomb, v, error)) << error;
  // The reference comes back as literal text, unlike the built-in &amp; and &lt;, which PlistTest
  // expects to be decoded.
  EXPECT_EQ(v["s"].asString(), "&j;");
  // Numbers that do not fit: no undefined conversion, the file is refused.
  for (const char* number : {"<integer>1e300</integer>", "<integer>nan</integer>", "<real>1e999</real>",
                             "<real>-nan</real>", "<integer>-99999999999999999999</integer>"}) {
    // The cases overflow in different places: 1e999 is beyond a double, while 1e300 fits a double
    // but no 64-bit integer, and the last one is below the smallest 64-bit integer.
    EXPECT_FALSE(engine::media::parsePlist(std::string("<plist><dict><key>n</key>") + number + "</dict></plist>", v, error))
        << number;
  }
  // Many declarations and comments are read once each (each "<!" once scanned to the end of
  // the text); a file past the size cap is refused unread.
  const std::string manyComments = repeat("<!-- c -->", 200000) + "<plist><array/></plist>";
  ASSERT_TRUE(engine::media::parsePlist(manyComments, v, error)) << error;
  EXPECT_TRUE(v.isArray());
  // None of these openings has a closing bracket of its own; the first one in the text is the end
  // of the plist tag.
  EXPECT_FALSE(engine::media::parsePlist(repeat("<!x", 200000) + "<plist><array/></plist>", v, error));
  // The string body alone is as long as the cap, so the tags around it push the text over. It is
  // otherwise well formed, which leaves size as the reason to refuse it.
  EXPECT_FALSE(engine::media::parsePlist("<plist><string>" + std::string(engine::media::kMaxPlistBytes, 'a') +
                                             "</string></plist>",
                                         v, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  float rect[4];
  // Rectangles are numbers inside a string, so the checks on integer and real tags do not cover
  // them. NaN must be caught explicitly, because a comparison such as x < 0 is false for it.
  EXPECT_FALSE(engine::media::parsePlistRect("{{-nan,0},{4,4}}", rect));
  EXPECT_FALSE(engine::media::parsePlistRect("{{0,0},{1e999,4}}", rect));
}

TEST_F(HostileTest, SheetFramesWithNegativeHugeOrNonNumericRectsAreSkipped) {
  copyAsset(assetRoot() + "/hd/demo_frames_sheet.png", "sheet.png");
  // Builds one entry of the frames dictionary from a name and the raw contents of its dict, so a
  // case can leave out or add keys freely.
  auto frame = [](const char* name, const std::string& body) {
    return std::string("<key>") + name + "</key><dict>" + body + "</dict>";
  };
  auto rect = [](const char* r) { return std::string("<key>frame</key><string>") + r + "</string>"; };
  // The format0.png entry gives x, y, width and height as separate keys instead of one rectangle
  // string, so its numbers are read another way. The rotated entry makes the bounds check hold for
  // a frame stored on its side as well.
  std::string frames = frame("good.png", rect("{{0,0},{8,8}}")) + frame("negative.png", rect("{{-4,0},{8,8}}")) +
                       frame("negsize.png", rect("{{0,0},{-8,8}}")) + frame("huge.png", rect("{{0,0},{99999999,8}}")) +
                       frame("overflow.png", rect("{{0,0},{1e999,8}}")) + frame("nan.png", rect("{{-nan,0},{8,8}}")) +
                       frame("nanoffset.png", rect("{{0,0},{8,8}}") + "<key>offset</key><string>{-nan,0}</string>") +
                       frame("format0.png", "<key>x</key><real>0</real><key>y</key><real>0</real><key>width</key>"
                                            "<real>1e300</real><key>height</key><real>8</real>") +
                       frame("rotatedout.png", rect("{{0,0},{8,99999}}") + "<key>rotated</key><true/>");
  std::string plist = "<plist><dict><key>frames</key><dict>" + frames +
                      "</dict><key>metadata</key><dict><key>textureFileName</key><string>sheet.png</string></dict>"
                      "</dict></plist>";
  LogCapture log;
  // The sheet as a whole still loads: a bad frame costs that frame and not its neighbours, as
  // good.png shows.
  ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(write("hostile.plist", plist)));
  EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("good.png"), nullptr);
  for (const char* bad : {"negative.png", "negsize.png", "huge.png", "overflow.png", "nan.png", "nanoffset.png",
                          "format0.png", "rotatedout.png"}) {
    EXPECT_EQ(SpriteFrameCache::shared().getSpriteFrameByName(bad), nullptr) << bad;
    size_t lines = 0;
    // The quotes make the search match a whole name and not the tail of a longer one. Counting
    // after the lookup means that a lookup which logged the name again would also fail the test.
    for (auto& l : log.lines()) lines += l.find(std::string("\"") + bad + "\"") != std::string::npos;
    EXPECT_EQ(lines, 1u) << bad;
  }
}

TEST_F(HostileTest, BitmapFontsWithHugeOrNegativeValuesFailWithOneLine) {
  copyAsset(assetRoot() + "/hd/fnt_demo_0.png", "page_0.png");
  // A valid start for most cases, so the char line is what gets refused. The two cases about page
  // count and line height write their own first line.
  const std::string head = "common lineHeight=10 base=8 pages=1\npage id=0 file=\"page_0.png\"\n";
  // In overflow.fnt both x and width fit an int, but their sum of 4294966000 does not, so a bounds
  // check written as x + width in int would itself overflow.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"hugeid.fnt", head + "char id=99999999999 x=0 y=0 width=4 height=4 xadvance=4\n"},
      {"negid.fnt", head + "char id=-5 x=0 y=0 width=4 height=4 xadvance=4\n"},
      {"negsize.fnt", head + "char id=65 x=0 y=0 width=-4 height=4 xadvance=4\n"},
      {"overflow.fnt", head + "char id=65 x=2147483000 y=0 width=2147483000 height=4 xadvance=4\n"},
      {"hugeadvance.fnt", head + "char id=65 x=0 y=0 width=4 height=4 xadvance=99999999999\n"},
      {"hugepages.fnt", "common lineHeight=10 base=8 pages=2000000000\npage id=0 file=\"page_0.png\"\n"
                        "char id=65 x=0 y=0 width=4 height=4 xadvance=4\n"},
      {"hugeline.fnt", "common lineHeight=99999999999 base=8 pages=1\npage id=0 file=\"page_0.png\"\n"
                       "char id=65 x=0 y=0 width=4 height=4 xadvance=4\n"},
      {"badoffset.fnt", head + "char id=65 x=0 y=0 width=4 height=4 xadvance=4 xoffset=1e9\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(engine::media::BitmapFont::load(write(c.name, c.text)), nullptr) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
  }
  // The largest values a font may hold still measure without overflow.
  std::string wide = head + "char id=65 x=0 y=0 width=4 height=4 xadvance=1114111\n";
  auto font = engine::media::BitmapFont::load(write("wide.fnt", wide));
  ASSERT_NE(font, nullptr);
  // 5000 advances of 1114111 come to 5,570,555,000, more than a 32-bit int can hold, so the sum
  // has to be kept in a wider type.
  EXPECT_GT(font->lineWidth(repeat("A", 5000)), 1e9f);
  engine::media::MediaTextMeasurer measurer;
  engine::TextStyle style;
  style.kind = engine::FontKind::BMFont;
  style.font = dir_.file("wide.fnt");
  LogCapture log;
  // Measuring that width is allowed, drawing it is not: the picture would be billions of pixels
  // wide, so rasterise must give up before it allocates.
  EXPECT_EQ(measurer.rasterise(repeat("A", 5000), style), nullptr);
  EXPECT_TRUE(log.contains("too large to draw"));

  // Backward advances keep the label narrow while the pen runs past any int (undefined
  // before, caught by the sanitizer build): only the first glyph lands on the picture.
  std::string back = head + "char id=65 x=0 y=0 width=4 height=4 xadvance=-1114111\n"
                            "kerning first=65 second=65 amount=-1114111\n";
  // Advance and kerning together move the pen by -2228222 per letter. After about 964 letters it
  // is below the smallest 32-bit int, and the text has 5000.
  style.font = write("back.fnt", back);
  auto pixels = measurer.rasterise(repeat("A", 5000), style);
  ASSERT_NE(pixels, nullptr);
  // The advances add up to a negative width, yet the picture is still one pixel wide. Its height
  // is the lineHeight of 10.
  EXPECT_EQ(pixels->width, 1);
  EXPECT_EQ(pixels->height, 10);
}

TEST_F(HostileTest, ParticleFilesWithNanOrHugeCountsGiveAnEmptySystem) {
  std::string good = engine::FileUtils::shared().getStringFromFile("psx_demo_stars.plist").value_or("");
  ASSERT_FALSE(good.empty());
  // Swaps the whole value element after a key. The 11 is the length of the opening and closing key
  // tags, so the search for the value starts just behind them. The value in the good file must
  // have a closing tag: with a self-closing one, the search would run on into a later element.
  auto with = [&](const char* key, const std::string& value) {
    std::string s = good;
    size_t k = s.find(std::string("<key>") + key + "</key>");
    EXPECT_NE(k, std::string::npos) << key;
    size_t from = s.find('<', k + std::string(key).size() + 11);
    size_t close = s.find("</", from);
    size_t to = s.find('>', close) + 1;
    s.replace(from, to - from, value);
    return s;
  };
  // The fragments show which stage refuses the file. A nan in a real tag stops the parser, while
  // the same word in a string tag passes it and fails when the emitter reads a number. 1e300 is a
  // valid double but too large for a float, so it counts as not finite; 1e30 fits a float and is
  // refused later as a value.
  struct Case {
    const char* name;
    std::string text;
    const char* fragment;
  } cases[] = {
      {"nanreal.plist", with("maxParticles", "<real>nan</real>"), "not a property list"},
      {"nanstring.plist", with("maxParticles", "<string>nan</string>"), "no finite number under \"maxParticles\""},
      {"hugecount.plist", with("maxParticles", "<integer>99999999999999</integer>"), "unusable emitter"},
      {"hugereal.plist", with("maxParticles", "<real>1e300</real>"), "no finite number under \"maxParticles\""},
      {"hugeint.plist", with("maxParticles", "<real>3e9</real>"), "unusable emitter"},
      {"infspeed.plist", with("speed", "<string>inf</string>"), "no finite number under \"speed\""},
      {"nangravity.plist", with("gravityy", "<string>-nan</string>"), "no finite number under \"gravityy\""},
      {"hugetype.plist", with("emitterType", "<real>1e30</real>"), "unusable emitter"},
  };
  // The systems run in a live scene, so that a particle count of zero means nothing was emitted
  // and not that no time went by.
  auto* scene = engine::Scene::create();
  Director::getInstance()->runWithScene(scene);
  Director::getInstance()->mainLoop(0);
  for (const Case& c : cases) {
    LogCapture log;
    ParticleSystem* p = ParticleSystem::create(write(c.name, c.text));
    // Unlike Sprite::create, this returns a node even for a bad file, so callers have to ask
    // isLoaded().
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_FALSE(p->isLoaded()) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(log.contains(c.fragment)) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    scene->addChild(p);
    Director::getInstance()->advance(0.2);
    EXPECT_EQ(p->getParticleCount(), 0u) << c.name;
  }
}

TEST_F(HostileTest, SkeletonsOfTheWrongShapeGiveAnEmptyNodeAndOneLine) {
  std::string atlas = engine::FileUtils::shared().getStringFromFile("demo_skeleton.atlas").value_or("");
  ASSERT_FALSE(atlas.empty());
  // The atlas is rewritten into the test folder, so its picture has to be there too; otherwise a
  // missing picture could be reported in place of the fault under test.
  copyAsset(assetRoot() + "/hd/demo_skeleton.png", "demo_skeleton.png");
  std::string goodAtlas = write("good.atlas", atlas);
  const std::string head = R"({"format":"mzo-skeleton","width":10,"height":10,"animations":)";
  // Takes the word after the first "region " (7 characters) up to the next space, so "region hero
  // 0 0" would give "hero". A name that exists lets the sprite pass the region lookup, leaving the
  // added field as the fault.
  const std::string region = atlas.substr(atlas.find("region ") + 7, atlas.find(' ', atlas.find("region ") + 7) -
                                                                          atlas.find("region ") - 7);
  // The extra text goes inside the sprite object, so it must start with a comma. The closing
  // brackets end the sprite, its list, the frame, the frame list, the animation, the animations
  // and the root.
  auto sprite = [&](const std::string& extra) {
    return head + R"({"a":{"frames":[{"duration":0.1,"sprites":[{"region":")" + region + "\"" + extra + "}]}]}}}";
  };
  // In deep.json the 5000 brackets balance, so it is the depth that must be reported as invalid
  // JSON, without using up the stack.
  struct Case {
    const char* name;
    std::string json;
    const char* fragment;
  } cases[] = {
      {"formatobject.json", R"({"format":{"x":1},"animations":{}})", "not an mzo skeleton"},
      {"animnumber.json", head + R"({"a":5}})", "has no frames"},
      {"framesobject.json", head + R"({"a":{"frames":{"x":1}}}})", "has no frames"},
      {"spritesnumber.json", head + R"({"a":{"frames":[{"duration":0.1,"sprites":7}]}}})", "not a list"},
      {"xstring.json", sprite(R"(,"x":"left")"), "not a number"},
      {"scalelist.json", sprite(R"(,"scale":[1])"), "not a number"},
      {"opacitystring.json", sprite(R"(,"opacity":"half")"), "not a number"},
      {"missingregion.json", head + R"({"a":{"frames":[{"duration":0.1,"sprites":[{"x":1}]}]}}})", "unknown region"},
      {"deep.json", head + repeat("[", 5000) + repeat("]", 5000) + "}", "not valid JSON"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    SkeletonAnimation* s = SkeletonAnimation::createWithFile(write(c.name, c.json), goodAtlas);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_FALSE(s->isLoaded()) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(log.contains(c.fragment)) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
  }
}

TEST_F(HostileTest, LoopedSkeletonShorterThanTheClockToleranceEndsInsteadOfSpinning) {
  std::string atlas = engine::FileUtils::shared().getStringFromFile("demo_skeleton.atlas").value_or("");
  ASSERT_FALSE(atlas.empty());
  copyAsset(assetRoot() + "/hd/demo_skeleton.png", "demo_skeleton.png");
  // The two frames of "blink" last 2e-300 seconds together. Subtracting that from a step of 1/60
  // leaves the step unchanged, so a loop that wraps until the time is used up would not finish.
  std::string json = R"({"format":"mzo-skeleton","animations":{"blink":{"frames":[{"duration":1e-300},{"duration":1e-300}]},)"
                     R"("short":{"frames":[{"duration":0.001}]}}})";
  SkeletonAnimation* s = SkeletonAnimation::createWithFile(write("tiny.json", json), write("tiny.atlas", atlas));
  ASSERT_TRUE(s->isLoaded());
  int ends = 0, loops = 0;
  s->setEndListener([&](const std::string&) { ++ends; });
  s->setLoopListener([&](const std::string&) { ++loops; });
  ASSERT_TRUE(s->setAnimation(0, "blink", true));
  s->update(1.0f / 60);
  EXPECT_EQ(ends, 1);
  // A real but short loop wraps many times in one long step and stays inside its length.
  ASSERT_TRUE(s->setAnimation(0, "short", true));
  // 1000 seconds over a length of 0.001 is about a million wraps, yet the listener hears of one
  // per update. The counter also covers "blink", so a total of 1 shows that "blink" ended without
  // reporting a loop.
  s->update(1000.0f);
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(s->isComplete());
}

TEST_F(HostileTest, EmptyMp3IsSilentWithOneLineOnTheMixer) {
  auto mixer = engine::createMixerAudioDevice();
  MZO_REQUIRE(mixer, "no audio device here (SDL_AUDIODRIVER=dummy gives one)");
  engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
  audio->setDevice(std::move(mixer));
  std::string empty = write("sfx/empty.mp3", "");
  std::string garbage = write("sfx/garbage.mp3", repeat("ID3 but not really ", 40));
  {
    LogCapture log;
    EXPECT_EQ(audio->playEffect(empty.substr(0, empty.size() - 4)), 0u);
    EXPECT_EQ(audio->playEffect(empty), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
  }
  {
    LogCapture log;
    audio->playBackgroundMusic(garbage, true);
    audio->playBackgroundMusic(garbage, true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(log.lines().size(), 1u);
    audio->preloadEffect(empty);
    audio->unloadEffect(empty);
  }
  audio->setDevice(nullptr);
}

}  // namespace
}  // namespace mzo::testing
