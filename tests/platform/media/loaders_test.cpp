// Pictures, sprite sheets, bitmap and TrueType fonts against the generated art and small
// malformed fixtures: each broken input is one log line and no crash.
#include <SDL.h>

#include <fstream>
#include <iterator>

#include "media_fixture.h"
#include "platform/media/image.h"
#include "platform/media/plist.h"
#include "platform/media/text.h"

namespace mzo::testing {
namespace {

using engine::Image;
using engine::Label;
using engine::Size;
using engine::Sprite;
using engine::SpriteFrameCache;
using engine::TextStyle;
using engine::Texture2D;
using engine::TextureCache;

// Loads the generated art and checks sizes, pixels and text measurements, then breaks copies of it
// and checks how the failure is reported. The tests mostly go in through the factories for
// sprites, labels and sprite frames, then look at the shared TextureStore and TextureCache behind
// them to see what was kept. Those caches and the director's scale factor are shared state, so
// some tests depend on the order of loading, clearing and restoring them. Failures are judged with
// a LogCapture, by the text of the line and by the total number of lines.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts lines that contain the fragment, so a line holding it twice counts once. Tests pair it
// with a check that the log has one line in total; together they show that the expected line is
// the sole one.
size_t countLines(const LogCapture& log, const std::string& fragment) {
  size_t n = 0;
  for (auto& l : log.lines()) n += l.find(fragment) != std::string::npos;
  return n;
}

class LoadersTest : public MediaTest {};

TEST_F(LoadersTest, DecodesPngAndJpegFromFilesAndBytes) {
  Image png;
  ASSERT_TRUE(png.initWithImageFile("demo_card.png"));
  EXPECT_EQ(png.getWidth(), 300);
  EXPECT_EQ(png.getHeight(), 200);

  Image jpg;
  ASSERT_TRUE(jpg.initWithImageFile("img_pt1_1.jpg"));
  EXPECT_GT(jpg.getWidth(), 0);
  // Alpha is the lowest byte of the packed pixel. JPEG stores none, so the loader has to fill it
  // with 255.
  EXPECT_EQ(jpg.pixelRGBA(0, 0) & 0xff, 0xffu) << "JPEG pixels are opaque";

  std::string bytes = readAll(assetRoot() + "/hd/demo_card.png");
  Image fromBytes;
  ASSERT_TRUE(fromBytes.initWithImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // The pixel is the centre of the 300x200 card, and the file and memory routes must agree on it.
  EXPECT_EQ(fromBytes.pixelRGBA(150, 100), png.pixelRGBA(150, 100));
}

TEST_F(LoadersTest, SavedPngReadsBackTheSamePixels) {
  // The pixels are opaque red, half-transparent green, opaque blue and a colour with alpha 0. The
  // green and the last one would change if saving or loading multiplied colour by alpha: 10, 20,
  // 30 under alpha 0 would come back as black.
  uint8_t raw[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
  Image image;
  ASSERT_TRUE(image.initWithRawData(raw, 2, 2));
  std::string path = dir_.file("out.png");
  ASSERT_TRUE(image.saveToFile(path));
  Image back;
  ASSERT_TRUE(back.initWithImageFile(path));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(back.pixelRGBA(x, y), image.pixelRGBA(x, y)) << x << "," << y;
  LogCapture log;
  // Saving does not create missing folders; it returns false and logs the reason.
  EXPECT_FALSE(image.saveToFile(dir_.file("no/such/folder/out.png")));
  EXPECT_EQ(countLines(log, "cannot write"), 1u);
}

TEST_F(LoadersTest, MissingAndTruncatedPicturesLogOnceAndGiveNoSprite) {
  std::string good = readAll(assetRoot() + "/hd/demo_card.png");
  // The first third keeps the PNG header, so the file is accepted as a picture and fails in the
  // decoder. The expected message therefore differs from the one for a missing file.
  std::string truncated = write("truncated.png", good.substr(0, good.size() / 3));
  struct Case {
    std::string file, fragment;
  } cases[] = {{"no_such_picture.png", "no picture \"no_such_picture.png\""}, {truncated, "does not decode"}};
  // The loader gives the reason; the registry adds no second line.
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Sprite::create(c.file), nullptr) << c.file;
    EXPECT_EQ(countLines(log, c.fragment), 1u) << c.file;
    EXPECT_EQ(log.lines().size(), 1u) << c.file;
  }
  LogCapture log;
  Image image;
  // A null pointer with length 0 must be refused, and the image stays invalid.
  EXPECT_FALSE(image.initWithImageData(nullptr, 0));
  EXPECT_FALSE(image.isValid());
}

TEST_F(LoadersTest, DownloadedBytesBecomeARegisteredTexture) {
  std::string bytes = readAll(assetRoot() + "/hd/demo_card.png");
  auto& store = engine::media::TextureStore::shared();
  // The key looks like a path but names no file. Once the bytes are stored under it, the sprite
  // below is created by that key alone.
  Texture2D* t = store.addImageData("caches/avatar_7", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TextureCache::shared().getTextureForKey("caches/avatar_7"), t);
  Sprite* sprite = Sprite::create("caches/avatar_7");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getContentSize(), Size(300, 200));
  EXPECT_NE(store.pixelsFor(t), nullptr);
  LogCapture log;
  // Six bytes are a GIF signature with no picture behind it. The key must stay unregistered, so
  // that a later lookup does not find a broken texture.
  EXPECT_EQ(store.addImageData("caches/broken", reinterpret_cast<const uint8_t*>("GIF89a"), 6), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("caches/broken"));
  EXPECT_EQ(TextureCache::shared().getTextureForKey("caches/broken"), nullptr);
}

TEST_F(LoadersTest, HeadlessTexturesKnowTheirSizeAndDropLargePixels) {
  engine::Texture2D* bg = TextureCache::shared().addImage("demo_bg.png");
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->getPixelSize(), Size(1920, 1080));
  auto* data = static_cast<engine::media::TextureData*>(bg->getBackendHandle());
  ASSERT_NE(data, nullptr);
  // At 4 bytes per pixel this picture takes 1920 * 1080 * 4 = 8,294,400 bytes, which a run without
  // a renderer has no use for. Code that reads the handle directly must expect null here and go
  // through pixelsFor instead.
  EXPECT_EQ(data->pixels, nullptr) << "a headless run keeps only the size of a large picture";
  // A renderer that asks later gets them decoded again.
  const engine::Pixels* pixels = engine::media::TextureStore::shared().pixelsFor(bg);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 1920);
  engine::Texture2D* card = TextureCache::shared().addImage("demo_card.png");
  ASSERT_NE(card, nullptr);
  // The card needs 300 * 200 * 4 = 240,000 bytes and stays below the limit, so its pixels are
  // kept.
  EXPECT_NE(static_cast<engine::media::TextureData*>(card->getBackendHandle())->pixels, nullptr);
}

TEST_F(LoadersTest, SpriteSheetFramesIncludingRotatedAreLoadedOnce) {
  SpriteFrameCache& frames = SpriteFrameCache::shared();
  ASSERT_TRUE(frames.addSpriteFramesWithFile("demo_frames.plist"));
  engine::SpriteFrame* coin = frames.getSpriteFrameByName("demo_coin1.png");
  engine::SpriteFrame* banner = frames.getSpriteFrameByName("demo_banner.png");
  ASSERT_NE(coin, nullptr);
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(coin->isRotated());
  EXPECT_EQ(coin->getRect().size, Size(96, 96));
  EXPECT_TRUE(banner->isRotated());
  // A rotated frame reports its upright size, not the swapped size it occupies in the atlas. The
  // sprite made from it below relies on this for its content size.
  EXPECT_EQ(banner->getRect().size, Size(240, 80));
  EXPECT_EQ(coin->getTexture(), banner->getTexture()) << "one atlas";
  // The size is taken before the second load, so a texture stored again would show up as a
  // difference.
  size_t stored = engine::media::TextureStore::shared().size();
  ASSERT_TRUE(frames.addSpriteFramesWithFile("demo_frames.plist"));
  EXPECT_EQ(engine::media::TextureStore::shared().size(), stored) << "the sheet is cached, not read again";
  Sprite* sprite = Sprite::createWithSpriteFrameName("demo_banner.png");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getContentSize(), Size(240, 80));
}

TEST_F(LoadersTest, SheetFrameOutsideItsAtlasIsSkippedWithOneLine) {
  copyAsset(assetRoot() + "/hd/demo_frames_sheet.png", "bad_sheet.png");
  // The lambda is called on the spot to build the good entry, and the bad one is appended to it.
  // That one starts at x = 5000, beyond the sheet's right edge, and leaves out offset, rotated and
  // sourceSize, so its position is the fault that gets logged.
  std::string frame = [](const char* name, const char* rect) {
    return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
           "<key>sourceSize</key><string>{10,10}</string></dict>";
  }("inside.png", "{{0,0},{10,10}}") +
                      "<key>outside.png</key><dict><key>frame</key><string>{{5000,0},{10,10}}</string></dict>";
  std::string plist = write("bad.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frame +
                                "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                "<key>textureFileName</key><string>bad_sheet.png</string></dict></dict></plist>");
  LogCapture log;
  // Skipping a frame does not fail the sheet, so callers that need a certain frame must look it up
  // and check for null.
  EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(plist));
  EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("inside.png"), nullptr);
  EXPECT_EQ(SpriteFrameCache::shared().getSpriteFrameByName("outside.png"), nullptr);
  EXPECT_EQ(countLines(log, "outside.png"), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(LoadersTest, BrokenSheetsFailWithOneLine) {
  copyAsset(assetRoot() + "/hd/demo_frames_sheet.png", "sheet.png");
  // The cases fail at successive stages: text that is no XML, tags left open, a valid list without
  // frames, and a sheet whose picture is missing. The last has an empty frames dictionary and must
  // fail even though no frame needs the picture.
  struct Case {
    const char* name;
    std::string text;
    const char* fragment;
  } cases[] = {
      {"notxml.plist", "this is not a plist", "not a property list"},
      {"unclosed.plist", "<plist><dict><key>frames</key><dict>", "not a property list"},
      {"noframes.plist", "<plist><dict><key>metadata</key><dict/></dict></plist>", "no \"frames\""},
      {"nopicture.plist",
       "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>textureFileName</key>"
       "<string>missing_atlas.png</string></dict></dict></plist>",
       "cannot be loaded"},
  };
  for (const Case& c : cases) {
    std::string path = write(c.name, c.text);
    LogCapture log;
    EXPECT_FALSE(SpriteFrameCache::shared().addSpriteFramesWithFile(path)) << c.name;
    EXPECT_EQ(countLines(log, c.fragment), 1u) << c.name;
    // The missing atlas passes through the picture loader as well as the sheet loader, and still
    // just one of them may log.
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
  }
}

TEST(PlistTest, ReadsEveryValueKind) {
  Json::Value v;
  std::string error;
  ASSERT_TRUE(engine::media::parsePlist(
      "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><!-- c --><dict>"
      "<key>a &amp; b</key><string>x&lt;y</string><key>n</key><integer>-3</integer><key>r</key><real>2.5</real>"
      "<key>t</key><true/><key>f</key><false/><key>list</key><array><integer>1</integer><string/></array>"
      "<key>empty</key><dict/></dict></plist>",
      v, error))
      << error;
  // Built-in entities are decoded in keys as well as in values, so the lookup uses the plain "&".
  EXPECT_EQ(v["a & b"].asString(), "x<y");
  EXPECT_EQ(v["n"].asInt(), -3);
  EXPECT_DOUBLE_EQ(v["r"].asDouble(), 2.5);
  EXPECT_TRUE(v["t"].asBool());
  EXPECT_FALSE(v["f"].asBool());
  // The self-closing string counts as an element, so the list has two entries and later ones would
  // keep their positions.
  EXPECT_EQ(v["list"].size(), 2u);
  // An empty dictionary must come back as an object and not as null, so that callers can tell it
  // from a missing value.
  EXPECT_TRUE(v["empty"].isObject());
  // One bad number refuses the whole text; it does not read as 0.
  EXPECT_FALSE(engine::media::parsePlist("<plist><dict><key>n</key><integer>abc</integer></dict></plist>", v, error));
  float rect[4];
  EXPECT_TRUE(engine::media::parsePlistRect("{{1,2},{3.5,4}}", rect));
  // The order is x, y, width, height, so index 2 is the width.
  EXPECT_FLOAT_EQ(rect[2], 3.5f);
  // All four numbers are required: a size with one value fails instead of leaving the height
  // unset.
  EXPECT_FALSE(engine::media::parsePlistRect("{{1,2},{3}}", rect));
}

TEST_F(LoadersTest, BitmapFontMeasuresByAdvancesAndWraps) {
  auto font = engine::media::BitmapFont::load("fnt_demo.fnt");
  ASSERT_NE(font, nullptr);
  const engine::media::BitmapGlyph* one = font->glyph('1');
  ASSERT_NE(one, nullptr);
  Label* label = Label::createWithBMFont("fnt_demo.fnt", "11");
  EXPECT_FLOAT_EQ(label->getContentSize().width, font->lineWidth("11"));
  // The 10 pixels of slack allow for kerning that pulls the two digits together.
  EXPECT_GE(label->getContentSize().width, static_cast<float>(2 * one->xadvance - 10));
  EXPECT_FLOAT_EQ(label->getContentSize().height, static_cast<float>(font->lineHeight()));
  Label* wrapped = Label::createWithBMFont("fnt_demo.fnt", "11 11 11");
  // The limit has room for "11 1" but not for "11 11", so the text breaks at both spaces and gives
  // three lines.
  wrapped->setMaxLineWidth(font->lineWidth("11 1"));
  EXPECT_FLOAT_EQ(wrapped->getContentSize().height, 3.0f * font->lineHeight());
  EXPECT_LE(wrapped->getContentSize().width, font->lineWidth("11 1"));
}

TEST_F(LoadersTest, BitmapFontWithMissingPageOrBadLinesFailsWithOneLine) {
  std::string good = readAll(assetRoot() + "/hd/fnt_demo.fnt");
  std::string noPage = good;
  // 14 is the length of "fnt_demo_0.png". The rest of the font stays valid, so the missing page is
  // the one fault.
  noPage.replace(noPage.find("fnt_demo_0.png"), 14, "gone_0.png");
  struct Case {
    const char* name;
    std::string text;
    const char* fragment;
  } cases[] = {
      {"nopage.fnt", noPage, "names the page \"gone_0.png\""},
      {"garbage.fnt", "hello world\n", "not a text-format bitmap font"},
      {"badchar.fnt", "common lineHeight=10 base=8 pages=1\nchar id=65 x=oops\n", "bad char line"},
  };
  for (const Case& c : cases) {
    std::string path = write(c.name, c.text);
    LogCapture log;
    Label* label = Label::createWithBMFont(path, "AB");
    // A label is made even when its font is broken, so a bad font does not hand callers a null
    // pointer.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(countLines(log, c.fragment), 1u) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    // Unusable fonts fall back to the estimate.
    EXPECT_GT(label->getContentSize().width, 0) << c.name;
    // The same capture is still open, so the total would rise to 2 if the font were loaded and
    // reported again.
    Label::createWithBMFont(path, "again");
    EXPECT_EQ(log.lines().size(), 1u) << "a broken font is reported once";
  }
}

TEST_F(LoadersTest, TrueTypeAndSystemFontsMeasureRealGlyphs) {
  Label* narrow = Label::createWithSystemFont("iiii", "Arial", 40);
  Label* wide = Label::createWithSystemFont("WWWW", "Arial", 40);
  // An estimate based on the number of characters would give both four-letter texts the same
  // width, so this fails if the real glyphs are not used.
  EXPECT_GT(wide->getContentSize().width, 1.5f * narrow->getContentSize().width) << "proportional glyphs";
  Label* ttf = Label::createWithTTF("WWWW", "arial.ttf", 40);
  EXPECT_NEAR(ttf->getContentSize().width, wide->getContentSize().width, 2.0f) << "arial.ttf is DejaVu Sans too";

  Label* text = Label::createWithTTF("one two three four five six", "arial.ttf", 30);
  float single = text->getContentSize().height;
  // Half the width of the single line forces at least two lines. The height check below allows
  // half a point for rounding.
  text->setMaxLineWidth(text->getContentSize().width / 2);
  EXPECT_GE(text->getContentSize().height, 2 * single - 0.5f);
  EXPECT_LE(text->getContentSize().width, text->getMaxLineWidth());

  LogCapture log;
  Label* missing = Label::createWithTTF("abc", "no_such_font.ttf", 30);
  EXPECT_EQ(countLines(log, "no font file \"no_such_font.ttf\""), 1u);
  // As with bitmap fonts, a missing file still gives text a usable width through the estimate.
  EXPECT_GT(missing->getContentSize().width, 0);
}

TEST_F(LoadersTest, TextRasterisesWhiteGlyphsAtTheMeasuredSize) {
  engine::media::MediaTextMeasurer measurer;
  TextStyle style;
  style.kind = engine::FontKind::System;
  style.font = "Arial";
  style.fontSize = 32;
  Size size = measurer.measure("Hello", style);
  auto pixels = measurer.rasterise("Hello", style);
  ASSERT_NE(pixels, nullptr);
  // Layout uses measure and the picture comes from rasterise, so the two must agree, or the text
  // would be stretched or cut off.
  EXPECT_EQ(pixels->width, static_cast<int>(size.width));
  EXPECT_EQ(pixels->height, static_cast<int>(size.height));
  int opaqueWhite = 0;
  for (int y = 0; y < pixels->height; ++y)
    for (int x = 0; x < pixels->width; ++x) {
      const uint8_t* p = pixels->at(x, y);
      // Glyph edges are blended and have lower alpha, so a limit of 200 counts the solid inner
      // pixels and tolerates smoothing.
      opaqueWhite += p[3] > 200 && p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  EXPECT_GT(opaqueWhite, 50);
}

TEST_F(LoadersTest, SizesAreInPointsUnderAContentScaleFactor) {
  // These labels and the sheet are made at factor 1 and serve as the reference, so they must come
  // before the factor is changed.
  Label* bmAt1 = Label::createWithBMFont("fnt_demo.fnt", "12,345");
  Label* ttfAt1 = Label::createWithTTF("Scaled text", "arial.ttf", 30);
  ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("demo_frames.plist"));
  engine::Director::getInstance()->setContentScaleFactor(2);
  Label* bmAt2 = Label::createWithBMFont("fnt_demo.fnt", "12,345");
  Label* ttfAt2 = Label::createWithTTF("Scaled text", "arial.ttf", 30);
  EXPECT_FLOAT_EQ(bmAt2->getContentSize().width, bmAt1->getContentSize().width / 2) << "font pixels are halved";
  // TrueType is rasterised at twice the pixels and measured back in points.
  EXPECT_NEAR(ttfAt2->getContentSize().width, ttfAt1->getContentSize().width, 2.0f);
  // The frames loaded earlier hold sizes worked out at factor 1, and a sheet that is already
  // cached is not read again. Without this the next load would change nothing and the coin would
  // still be 96 wide; read again at factor 2 it is 96 / 2 = 48 points.
  SpriteFrameCache::shared().removeAllSpriteFrames();
  ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("demo_frames.plist"));
  EXPECT_EQ(SpriteFrameCache::shared().getSpriteFrameByName("demo_coin1.png")->getOriginalSize(), Size(48, 48));
  // The director is shared, so the factor is put back, or later tests would measure at half size.
  engine::Director::getInstance()->setContentScaleFactor(1);
}

TEST_F(LoadersTest, TexturesNobodyHoldsAreCollected) {
  engine::Texture2D* card = TextureCache::shared().addImage("demo_card.png");
  ASSERT_NE(card, nullptr);
  // The pool still holds references to objects made during this test. Without the drain the
  // texture would count as in use even after its key is removed, and the collection below would
  // find nothing.
  engine::AutoreleasePool::shared().drain();
  auto& store = engine::media::TextureStore::shared();
  EXPECT_EQ(store.collectUnused(), 0u) << "the registry still holds it";
  TextureCache::shared().removeTextureForKey("demo_card.png");
  // With the registry's hold gone, the texture is collected. The store size of 0 that follows also
  // requires that the store held nothing else when the test began.
  EXPECT_EQ(store.collectUnused(), 1u);
  EXPECT_EQ(store.size(), 0u);
}

TEST(TextWrapTest, BreaksAtSpacesThenInsideLongWords) {
  // Each character counts as one unit, so the limit of 5 means five characters and the result does
  // not depend on a font.
  auto width = [](const std::string& s) { return static_cast<float>(s.size()); };
  // "aa bb" is exactly 5 wide and fits, so "cc" moves to the next line, and the newline ends that
  // one. "abcdefgh" has no space to break at and is cut after five characters, leaving "fgh".
  auto lines = engine::media::wrapText("aa bb cc\nabcdefgh", 5, width);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "aa bb");
  EXPECT_EQ(lines[1].text, "cc");
  EXPECT_EQ(lines[2].text, "abcde");
  EXPECT_EQ(lines[3].text, "fgh");
  // Empty text still gives one line, not none, so code that reads the first line has one.
  EXPECT_EQ(engine::media::wrapText("", 5, width).size(), 1u);
}

}  // namespace
}  // namespace mzo::testing
