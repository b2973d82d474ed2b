// The media demo drawn offscreen, and the repository's demo scripts run through the shell.
#include <sstream>
#include <string>
#include <vector>

#include "demos/automation.h"
#include "demos/media_demo.h"
#include "platform/automation/shell.h"
#include "platform/backends/sdl/window.h"
#include "platform/audio_engine.h"
#include "platform/media/image.h"
#include "platform/media/media_fixture.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

using engine::Director;
using engine::Image;
using engine::Scene;

// A quarter of the 1920x1080 design size on each axis, which is where the division by 4 in pixel()
// comes from. Changing one means changing the other.
constexpr int kW = 480, kH = 270;

class DemoRender : public MediaTest {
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
  // The RGBA pixel at a design point (y up) of the last frame read back.
  uint32_t pixel(float x, float y) const {
    return frame_.pixelRGBA(static_cast<int>(x / 4), kH - 1 - static_cast<int>(y / 4));
  }
  std::unique_ptr<engine::sdl::SdlRenderer> renderer_;
  Image frame_;
};

TEST_F(DemoRender, LabelsAndEffectsOfTheMediaDemoDraw) {
  Scene* scene = demos::createMediaDemo();
  Director* d = Director::getInstance();
  d->runWithScene(scene);
  d->advance(1.2);
  ASSERT_TRUE(renderer_->readPixels(frame_));
  EXPECT_GT(renderer_->lastFrameStats().batches, 0u);
  EXPECT_EQ(renderer_->lastFrameStats().skipped, 0u) << "every picture of the demo has pixels";
  // The bitmap-font title at (960, 1000) is light blue on the dark background.
  int bright = 0;
  // A step of 4 design units is one pixel, so this takes 130 samples along one row through the
  // title. Only more than 5 need to be bright, as the row also crosses gaps between letters.
  for (int x = 700; x < 1220; x += 4) {
    uint32_t p = pixel(static_cast<float>(x), 1000);
    bright += ((p >> 8) & 255) > 180 && ((p >> 16) & 255) > 150;
  }
  EXPECT_GT(bright, 5);
  engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
  EXPECT_TRUE(audio->isBackgroundMusicPlaying());
  size_t clicks = 0;
  // The null device keeps a record of the calls it receives, so played effects can be counted
  // without sound hardware.
  for (auto& c : audio->nullDevice()->calls()) clicks += c.what == "playEffect";
  EXPECT_GE(clicks, 1u);
}

// The demo script of the repository, its screenshots sent to a temporary output folder.
TEST_F(DemoRender, RenderScriptWritesItsScreenshots) {
  const char* source = std::getenv("MZO_SOURCE_DIR");
  std::string script = engine::FileUtils::shared().getStringFromFile(std::string(source ? source : ".") +
                                                                     "/assets/demo/render.jsonl").value_or("");
  ASSERT_FALSE(script.empty());
  std::vector<std::string> shots;
  // Finds the screenshot paths by plain text search. The pattern is 8 characters long, so at + 8
  // is the first character of the path, which runs to the next quote. A blank after the colon in
  // the script would hide that path from the search.
  for (size_t at = script.find("\"path\":\""); at != std::string::npos; at = script.find("\"path\":\"", at + 1)) {
    size_t start = at + 8, end = script.find('"', start);
    shots.push_back(dir_.str() + "/" + script.substr(start, end - start));
  }
  // Relative screenshot paths land in the automation output folder.
  engine::setAutomationOutputFolder(dir_.str());
  ASSERT_GE(shots.size(), 2u);
  // Both registrations come before the script runs, since it needs the demo scenes as well as the
  // commands of the SDL backend.
  demos::registerAutomation();
  engine::sdl::registerAutomationCommands();
  Director::getInstance()->runWithScene(engine::createAutomationScene("demo"));
  Director::getInstance()->mainLoop(0);
  engine::AutomationShell shell;
  std::istringstream in(script);
  std::ostringstream out;
  EXPECT_EQ(shell.run(in, out), 0) << out.str();
  // The output folder is a global setting; it is cleared before the image checks so that it does
  // not stay pointed at this test's temporary folder.
  engine::setAutomationOutputFolder("");
  for (const std::string& shot : shots) {
    Image image;
    EXPECT_TRUE(image.initWithImageFile(shot)) << shot;
    EXPECT_EQ(image.getWidth(), kW) << shot;
  }
}

}  // namespace
}  // namespace mzo::testing
