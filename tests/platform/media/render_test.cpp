// The SDL2 renderer offscreen (OpenGL on the CPU rasteriser): small scenes drawn and read
// back, compared with a tolerance.
#include <SDL.h>

#include <cstdlib>
#include <sstream>

#include "media_fixture.h"
#include "platform/automation/shell.h"
#include "platform/backends/sdl/window.h"
#include "platform/device.h"
#include "platform/media/image.h"
#include "platform/label.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/scene.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

using engine::Color4B;
using engine::Director;
using engine::Image;
using engine::LayerColor;
using engine::Scene;
using engine::Sprite;
using engine::Texture2D;

// Frames of 480 × 270: a quarter of the design size in each direction.
constexpr int kW = 480, kH = 270;

struct RGBA {
  int r, g, b, a;
};

class RenderTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    if (IsSkipped()) return;
    renderer_ = engine::sdl::createOffscreenRenderer(kW, kH);
    MZO_REQUIRE(renderer_, "offscreen OpenGL does not start here (SDL_VIDEODRIVER=offscreen)");
    Director::getInstance()->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
    Director::getInstance()->setFrameSize(kW, kH);
    Director::getInstance()->setRenderer(renderer_.get());
  }
  void TearDown() override {
    Director::getInstance()->setRenderer(nullptr);
    MediaTest::TearDown();
    renderer_.reset();
  }
  // Runs the scene for one frame and reads it back.
  void draw(Scene* scene) {
    Director* d = Director::getInstance();
    if (d->getRunningScene()) d->replaceScene(scene);
    else d->runWithScene(scene);
    d->mainLoop(0);
    ASSERT_TRUE(renderer_->readPixels(frame_));
  }
  // The pixel at a design point (y up).
  RGBA at(float x, float y) const {
    uint32_t p = frame_.pixelRGBA(static_cast<int>(x / 4), kH - 1 - static_cast<int>(y / 4));
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
  }
  static Texture2D* solid(const std::string& name, int w, int h, Color4B c) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    Image image;
    image.initWithRawData(px.data(), w, h);
    return engine::media::TextureStore::shared().adopt(name, image.takePixels(), "");
  }
  std::unique_ptr<engine::sdl::SdlRenderer> renderer_;
  Image frame_;
};

::testing::AssertionResult near(RGBA p, int r, int g, int b) {
  // Each colour channel may be off by up to 12, so 243 passes for 255 and 242 does not. Alpha is
  // not compared.
  if (std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - b) <= 12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not (" << r << ", " << g
                                       << ", " << b << ")";
}
// A macro rather than a function, so that a failure names the line of the test and a message can
// still be streamed after it.
#define EXPECT_COLOR(pixel, R, G, B) EXPECT_TRUE(near((pixel), (R), (G), (B)))

TEST_F(RenderTest, ColourLayerFillsTheFrame) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({255, 0, 0, 255}));
  draw(scene);
  EXPECT_COLOR(at(10, 10), 255, 0, 0);
  // The two corner samples land on frame pixels (2, 267) and (475, 2), so a layer that falls short
  // of the edges or is shifted would fail here.
  EXPECT_COLOR(at(1900, 1070), 255, 0, 0);
  EXPECT_COLOR(at(960, 540), 255, 0, 0);
}

TEST_F(RenderTest, SpriteAreaHasTheSpriteColourTintAndOpacity) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  Sprite* green = Sprite::createWithTexture(solid("green", 64, 64, {0, 255, 0, 255}));
  green->setPosition(400, 400);
  // The half width is 128 design points, which is why the sample 100 points off centre is inside
  // and the one 160 points off is outside.
  green->setScale(4);  // 256 design points: 64 frame pixels
  scene->addChild(green);
  Sprite* tinted = Sprite::createWithTexture(solid("white", 64, 64, {255, 255, 255, 255}));
  tinted->setPosition(1200, 400);
  tinted->setScale(4);
  tinted->setColor({0, 0, 255});
  // Opacity 128 of 255 over black leaves 255 × 128 / 255 = 128 in the blue channel, the value
  // checked below.
  tinted->setOpacity(128);
  scene->addChild(tinted);
  draw(scene);
  EXPECT_COLOR(at(400, 400), 0, 255, 0);
  EXPECT_COLOR(at(400 + 100, 400 - 100), 0, 255, 0);
  EXPECT_COLOR(at(400 + 160, 400), 0, 0, 0) << "outside the sprite";
  EXPECT_COLOR(at(1200, 400), 0, 0, 128) << "blue at half opacity over black";
}

TEST_F(RenderTest, PictureTheGpuRefusesIsReportedOnceAndDrawnAsNothing) {
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(renderer_->sdlRenderer(), &info), 0);
  // SDL reports 0 when a renderer states no maximum, and then no width can be chosen that is sure
  // to be refused.
  if (info.max_texture_width <= 0) GTEST_SKIP() << "this renderer gives no texture size limit";
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  // One pixel wider than the limit is enough. Creating the sprite must still succeed, because the
  // refusal is expected at drawing time and not here.
  Sprite* wide = Sprite::createWithTexture(solid("too_wide", info.max_texture_width + 1, 1, {255, 0, 0, 255}));
  ASSERT_NE(wide, nullptr);
  wide->setPosition(960, 540);
  scene->addChild(wide);
  // Capture has to start before the first draw, where the message is expected.
  LogCapture log;
  draw(scene);
  // Five more frames draw the same sprite again, so a message written on each attempt would bring
  // the count to more than one.
  for (int i = 0; i < 5; ++i) Director::getInstance()->mainLoop(1.0f / 60);
  size_t refused = 0;
  for (auto& l : log.lines()) refused += l.find("cannot be made") != std::string::npos;
  EXPECT_EQ(refused, 1u);
  EXPECT_COLOR(at(960, 540), 0, 0, 0);
}

TEST_F(RenderTest, ClippingRectangleClips) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  // The rectangle is relative to the node, so once the node stands at (200, 200) the visible area
  // runs from 200 to 600 in both directions.
  engine::ClippingRectangleNode* clip = engine::ClippingRectangleNode::create({0, 0, 400, 400});
  clip->setPosition(200, 200);
  // The layer is far larger than the clip; without clipping, the samples at x = 700 and y = 700
  // would be yellow.
  clip->addChild(LayerColor::create({255, 255, 0, 255}, 1920, 1080));
  scene->addChild(clip);
  draw(scene);
  EXPECT_COLOR(at(400, 400), 255, 255, 0);
  EXPECT_COLOR(at(220, 220), 255, 255, 0);
  EXPECT_COLOR(at(700, 400), 0, 0, 0) << "right of the clip";
  EXPECT_COLOR(at(400, 700), 0, 0, 0) << "above the clip";
  EXPECT_COLOR(at(100, 100), 0, 0, 0) << "below-left of the clip";
}

TEST_F(RenderTest, AdditiveBlendingBrightens) {
  Scene* scene = Scene::create();
  // A grey background rather than black, since over black additive and normal blending of an
  // opaque sprite would look the same.
  scene->addChild(LayerColor::create({100, 100, 100, 255}));
  Sprite* normal = Sprite::createWithTexture(solid("grey", 32, 32, {100, 60, 20, 255}));
  normal->setPosition(500, 500);
  normal->setScale(8);
  scene->addChild(normal);
  Sprite* additive = Sprite::createWithTexture(solid("grey2", 32, 32, {100, 60, 20, 255}));
  additive->setPosition(1400, 500);
  additive->setScale(8);
  additive->setBlendFunc(engine::BlendFunc::additive());
  scene->addChild(additive);
  draw(scene);
  EXPECT_COLOR(at(500, 500), 100, 60, 20);
  // The sprite is added to the background channel by channel: 100 + 100, 100 + 60 and 100 + 20.
  // The normal sprite at full alpha simply replaces the grey.
  EXPECT_COLOR(at(1400, 500), 200, 160, 120);
}

TEST_F(RenderTest, RotatedSheetFrameIsTurnedBack) {
  // Shown 40 × 20: left half red, right half blue. Stored a quarter turn clockwise in a
  // 20 × 40 region: the picture's left edge is the region's top edge.
  std::vector<uint8_t> px(20 * 40 * 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 20; ++x) {
      uint8_t* p = &px[(y * 20 + x) * 4];
      // Rows 0 to 19 are red and rows 20 to 39 blue, so top and bottom in the atlas must become
      // left and right on screen.
      bool red = y < 20;
      p[0] = red ? 255 : 0, p[1] = 0, p[2] = red ? 0 : 255, p[3] = 255;
    }
  Image atlas;
  atlas.initWithRawData(px.data(), 20, 40);
  Texture2D* t = engine::media::TextureStore::shared().adopt("rot", atlas.takePixels(), "");
  // The rectangle carries the size as shown, 40 × 20, although the stored region is 20 × 40; the
  // last argument says that the region is turned.
  engine::SpriteFrame* frame = engine::SpriteFrame::create(t, {0, 0, 40, 20}, true);
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  Sprite* s = Sprite::createWithSpriteFrame(frame);
  ASSERT_EQ(s->getContentSize(), engine::Size(40, 20));
  s->setScale(16);  // 640 × 320 design points
  s->setPosition(960, 540);
  scene->addChild(s);
  Sprite* flipped = Sprite::createWithSpriteFrame(frame);
  flipped->setScale(8);
  flipped->setFlippedX(true);
  // At scale 8 this copy covers y from 820 to 980, clear of the large sprite, which ends at 540 +
  // 160 = 700. The sample at x = 860 lies in its left half.
  flipped->setPosition(960, 900);
  scene->addChild(flipped);
  draw(scene);
  EXPECT_COLOR(at(960 - 200, 540), 255, 0, 0) << "left half";
  EXPECT_COLOR(at(960 + 200, 540), 0, 0, 255) << "right half";
  EXPECT_COLOR(at(960 - 100, 900), 0, 0, 255) << "flipped: blue on the left";
}

TEST_F(RenderTest, ShowAllLetterboxesAWideDesignInASquareFrame) {
  // ShowAll takes the smaller of 480 / 1920 = 0.25 and 480 / 1080 = 0.44, so the design area is
  // 480 × 270 with bars of (480 - 270) / 2 = 105 rows above and below.
  Director::getInstance()->setFrameSize(kW, kW);
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 200, 0, 255}));
  Director* d = Director::getInstance();
  d->runWithScene(scene);
  d->mainLoop(0);
  ASSERT_TRUE(renderer_->readPixels(frame_));
  ASSERT_EQ(frame_.getHeight(), kW);
  // Reads frame pixels directly, since at() assumes a frame 270 rows high. The shift drops alpha
  // and leaves red, green and blue, so the layer's {0, 200, 0} reads as 0x00c800.
  auto px = [&](int x, int y) { return frame_.pixelRGBA(x, y) >> 8; };
  EXPECT_EQ(px(kW / 2, 5), 0u) << "bar above";
  EXPECT_EQ(px(kW / 2, kW - 5), 0u) << "bar below";
  EXPECT_EQ(px(kW / 2, kW / 2), 0x00c800u) << "the design area";
}

TEST_F(RenderTest, BarProgressTimerShowsItsShare) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  Sprite* bar = Sprite::createWithTexture(solid("bar", 100, 20, {255, 128, 0, 255}));
  engine::ProgressTimer* timer = engine::ProgressTimer::create(bar);
  timer->setType(engine::ProgressTimer::Type::Bar);
  // The midpoint on the left edge with a change rate of (1, 0) makes the bar grow rightwards at
  // full height. It spans x from 560 to 1360, so 50 percent ends at 960; the samples 20 points
  // either side are five frame pixels from that edge.
  timer->setMidpoint({0, 0.5f});
  timer->setBarChangeRate({1, 0});
  timer->setPercentage(50);
  timer->setScale(8);  // 800 × 160 design points around (960, 540)
  timer->setPosition(960, 540);
  scene->addChild(timer);
  draw(scene);
  EXPECT_COLOR(at(960 - 300, 540), 255, 128, 0) << "the first half is shown";
  EXPECT_COLOR(at(960 - 20, 540), 255, 128, 0);
  EXPECT_COLOR(at(960 + 20, 540), 0, 0, 0) << "the second half is not";
  EXPECT_COLOR(at(960 + 300, 540), 0, 0, 0);
}

TEST_F(RenderTest, TrueTypeLabelIsDrawnInItsColourInsideItsBox) {
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  engine::Label* label = engine::Label::createWithTTF("MMMM", "arial.ttf", 160);
  label->setTextColor({255, 0, 0, 255});
  label->setPosition(960, 540);
  scene->addChild(label);
  draw(scene);
  engine::Rect box = label->getBoundingBox();
  int red = 0, outside = 0;
  // Samples every second frame pixel over an area wider than the text. Antialiased edge pixels
  // darker than half red count as unlit, so faint fringes do not fail the outside check.
  for (float y = 200; y < 900; y += 8)
    for (float x = 200; x < 1720; x += 8) {
      RGBA p = at(x, y);
      bool lit = p.r > 128;
      if (box.containsPoint({x, y})) red += lit && p.g < 40 && p.b < 40;
      else outside += lit;
    }
  EXPECT_GT(red, 100);
  EXPECT_EQ(outside, 0);
}

TEST_F(RenderTest, LabelShownBeforeAnyRendererIsDrawnOnceOneArrives) {
  Director* d = Director::getInstance();
  // The director has to let go of the pointer before the renderer is destroyed on the next line.
  d->setRenderer(nullptr);
  renderer_.reset();  // nothing draws: text is measured, not rasterised
  Scene* scene = Scene::create();
  scene->addChild(LayerColor::create({0, 0, 0, 255}));
  engine::Label* label = engine::Label::createWithTTF("MMMM", "arial.ttf", 160);
  label->setPosition(960, 540);
  scene->addChild(label);
  d->runWithScene(scene);
  d->mainLoop(0);
  d->mainLoop(1.0f / 60);
  // The scene and label are the same objects as before, so the label must rasterise its text now,
  // without being changed or added again.
  renderer_ = engine::sdl::createOffscreenRenderer(kW, kH);
  ASSERT_NE(renderer_, nullptr);
  d->setFrameSize(kW, kH);
  d->setRenderer(renderer_.get());
  d->mainLoop(1.0f / 60);
  ASSERT_TRUE(renderer_->readPixels(frame_));
  int lit = 0;
  // Takes 65 samples along the row through the label's centre, where the upright strokes of the
  // letters cross it. More than five lit ones mean that text was really drawn.
  for (float x = 700; x < 1220; x += 8) lit += at(x, 540).r > 128;
  EXPECT_GT(lit, 5) << "the label kept the empty render of the headless frames";
}

TEST_F(RenderTest, ScreenshotCommandWritesAPng) {
  engine::sdl::registerAutomationCommands();
  engine::registerAutomationScene("render-test-green", [] {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create({40, 200, 60, 255}));
    return scene;
  });
  engine::AutomationShell shell;
  std::string path = dir_.file("shots/one.png");
  // One JSON command per line: three that should work, then a screenshot without a path and a
  // scene that was never registered.
  std::istringstream in("{\"cmd\":\"scene\",\"name\":\"render-test-green\"}\n{\"cmd\":\"advance\",\"seconds\":0.2}\n"
                        "{\"cmd\":\"screenshot\",\"path\":\"" + path + "\"}\n{\"cmd\":\"screenshot\"}\n"
                        "{\"cmd\":\"scene\",\"name\":\"nope\"}\n");
  std::ostringstream out;
  // Two commands fail but the result is 1, so it is a status and not a count of failures. The
  // answer about "nope" also shows that the shell carries on after a failed command.
  EXPECT_EQ(shell.run(in, out), 1) << out.str();
  std::string answers = out.str();
  EXPECT_NE(answers.find("\"width\":480"), std::string::npos) << answers;
  EXPECT_NE(answers.find("must be a file name"), std::string::npos) << answers;
  // The quotes around the name are escaped because the message sits inside a JSON string.
  EXPECT_NE(answers.find("no scene named \\\"nope\\\""), std::string::npos) << answers;
  Image shot;
  ASSERT_TRUE(shot.initWithImageFile(path));
  EXPECT_EQ(shot.getWidth(), kW);
  EXPECT_EQ(shot.getHeight(), kH);
}

// Uses the plain media fixture, which attaches no renderer. The command must answer with an error
// that points to the --render option instead of writing a picture.
TEST_F(MediaTest, ScreenshotIsRefusedWithoutARenderer) {
  engine::sdl::registerAutomationCommands();
  engine::AutomationShell shell;
  Json::Value c;
  c["cmd"] = "screenshot";
  c["path"] = dir_.file("x.png");
  Json::Value answer = shell.execute(c);
  EXPECT_FALSE(answer["ok"].asBool());
  EXPECT_NE(answer["error"].asString().find("--render"), std::string::npos);
}

TEST_F(MediaTest, DeviceRecordsMessageBoxesAndKeepsTheKey) {
  // The recorded boxes are static state shared by the whole process, so entries from earlier tests
  // would upset the count of one.
  engine::Device::clearRecordedMessageBoxes();
  LogCapture log;
  engine::Device::messageBox("No avaliable game", "mzo");
  ASSERT_EQ(engine::Device::recordedMessageBoxes().size(), 1u);
  EXPECT_EQ(engine::Device::recordedMessageBoxes()[0].title, "mzo");
  EXPECT_TRUE(log.contains("No avaliable game"));
  engine::Device::setTextureArchiveKey(1, 2, 3, 4);
  EXPECT_EQ(engine::Device::getTextureArchiveKey(), (std::array<uint32_t, 4>{1, 2, 3, 4}));
  engine::Device::setKeepScreenOn(true);
  EXPECT_TRUE(engine::Device::isKeepScreenOn());
  EXPECT_GT(engine::Device::monotonicSeconds(), 0);
}

}  // namespace
}  // namespace mzo::testing
