/*
 * Checks who frees a texture's backend handle, what is logged when a picture cannot be had, and
 * when a label asks its measurer for a texture again. Small fakes record releases, loads and
 * render attempts, so the tests count calls and do not look at pixels. The loader and the text
 * measurer are installed for the whole process, so the fixtures using them put null back in
 * TearDown, while the static release log is emptied in SetUp. Object lifetime matters throughout:
 * a texture goes only when its last reference does, so the handle tests drain the autorelease pool
 * first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/label.h"
#include "platform/sprite.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

// --- backend handles ---

struct Released {
  static std::vector<void*>& log() {
    static std::vector<void*> handles;
    return handles;
  }
  // The release hook is a plain function pointer and cannot capture anything, so it reports
  // through the static log.
  static void release(void* handle) { log().push_back(handle); }
};

class BackendHandles : public mzo::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Released::log().clear();
  }
  // Only the addresses of these two are used, as distinct handles; their values play no part.
  int a_ = 0, b_ = 0;
};

TEST_F(BackendHandles, AnOwnedHandleIsReleasedOnceWhenTheTextureGoes) {
  RefPtr<Texture2D> texture(Texture2D::create("owned", {4, 4}));
  // The pool still holds a reference from create. Draining it leaves the RefPtr as the only owner,
  // so the reset further down destroys the texture at once and not at some later drain.
  AutoreleasePool::shared().drain();
  texture->setBackendHandle(&a_, &Released::release);
  EXPECT_EQ(texture->getBackendHandle(), &a_);
  EXPECT_EQ(texture->getBackendRelease(), &Released::release);
  texture->setBackendHandle(&a_, &Released::release);  // the same handle again is no replacement
  EXPECT_TRUE(Released::log().empty());
  texture.reset();
  EXPECT_EQ(Released::log(), std::vector<void*>{&a_});
}

TEST_F(BackendHandles, ReplacingAHandleReleasesTheOldOneOnly) {
  RefPtr<Texture2D> texture(Texture2D::create("owned", {4, 4}));
  AutoreleasePool::shared().drain();
  texture->setBackendHandle(&a_, &Released::release);
  texture->setBackendHandle(&b_, &Released::release);
  EXPECT_EQ(Released::log(), std::vector<void*>{&a_});
  EXPECT_EQ(texture->getBackendHandle(), &b_);
  texture->setBackendHandle(nullptr);  // clearing counts as replacing
  EXPECT_EQ(Released::log(), (std::vector<void*>{&a_, &b_}));
  texture.reset();
  // The last handle was cleared before the texture went, so destroying the texture must not
  // release anything a second time.
  EXPECT_EQ(Released::log().size(), 2u);
}

TEST_F(BackendHandles, AHandleWithoutReleaseStaysTheSetters) {
  RefPtr<Texture2D> texture(Texture2D::create("borrowed", {4, 4}));
  AutoreleasePool::shared().drain();
  texture->setBackendHandle(&a_);
  texture->setBackendHandle(&b_);
  EXPECT_EQ(texture->getBackendRelease(), nullptr);
  // Handing an owned handle back to its setter (no release function) frees nothing.
  texture->setBackendHandle(&b_, &Released::release);
  // The handle is unchanged, but the call still takes the release function away: ownership follows
  // the latest call, even when the pointer is the same. The texture therefore dies without freeing
  // it.
  texture->setBackendHandle(&b_);
  texture.reset();
  EXPECT_TRUE(Released::log().empty());
}

// --- the registry's "no picture" line ---

class FailingLoader : public TextureLoader {
 public:
  // The flag decides both whether the loader logs its own failure and what it tells the cache
  // about that, so the two always agree.
  explicit FailingLoader(bool reports) : reports_(reports) {}
  Texture2D* loadTexture(const std::string& file) override {
    ++calls;
    if (reports_) log("Loader: \"%s\" does not decode", file.c_str());
    return nullptr;
  }
  bool loadSpriteSheet(const std::string&, SpriteFrameCache&) override { return false; }
  bool reportsFailures() const override { return reports_; }
  int calls = 0;

 private:
  bool reports_;
};

class MissingPictures : public mzo::testing::EngineTest {
 protected:
  void TearDown() override {
    TextureCache::shared().setLoader(nullptr);
    EngineTest::TearDown();
  }
};

TEST_F(MissingPictures, EachMissingPictureGetsOneLine) {
  // The line has to come from exactly one side: from the cache when there is no loader or a quiet
  // one, from the loader when it says it reports its failures. Both speaking would give two lines,
  // neither would give none.
  struct Case {
    const char* what;
    std::shared_ptr<FailingLoader> loader;
    const char* line;
  } cases[] = {
      {"no loader", nullptr, "TextureCache: no picture \"broken.png\""},
      {"a loader that reports", std::make_shared<FailingLoader>(true), "Loader: \"broken.png\" does not decode"},
      {"a quiet loader", std::make_shared<FailingLoader>(false), "TextureCache: no picture \"broken.png\""},
  };
  for (const Case& c : cases) {
    TextureCache::shared().setLoader(c.loader);
    // A new capture for each case, so the count of one is not raised by lines from the case
    // before.
    mzo::testing::LogCapture log;
    EXPECT_EQ(Sprite::create("broken.png"), nullptr) << c.what;
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_NE(log.lines()[0].find(c.line), std::string::npos) << c.what << ": " << log.lines()[0];
    if (c.loader) {
      // One failed creation asks the loader once, with no second try.
      EXPECT_EQ(c.loader->calls, 1) << c.what;
    }
  }
}

TEST_F(MissingPictures, ALoaderThatUninstallsItselfIsStillAsked) {
  struct SelfRemoving : FailingLoader {
    SelfRemoving() : FailingLoader(true) {}
    Texture2D* loadTexture(const std::string& file) override {
      // This drops the cache's own reference while the loader is still running, and the test keeps
      // none. The next statement uses the loader's members, so the cache has to hold a further
      // reference for the length of the call.
      TextureCache::shared().setLoader(nullptr);
      return FailingLoader::loadTexture(file);
    }
  };
  TextureCache::shared().setLoader(std::make_shared<SelfRemoving>());
  mzo::testing::LogCapture log;
  EXPECT_EQ(TextureCache::shared().addImage("gone.png"), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(TextureCache::shared().getLoader(), nullptr);
}

// --- labels rendered once rendering becomes possible ---

// Renders only once told to; counts every attempt.
class LateMeasurer : public TextMeasurer {
 public:
  // Ten units for each byte and a fixed height of 20, unlike the built-in estimate, so a label's
  // size shows which of the two measured it.
  Size measure(const std::string& text, const TextStyle&) override {
    return {10.0f * static_cast<float>(text.size()), 20};
  }
  Texture2D* render(const std::string& text, const TextStyle&) override {
    ++attempts;
    return ready ? Texture2D::create("(text " + text + ")", {10.0f * static_cast<float>(text.size()), 20}) : nullptr;
  }
  bool ready = false;
  int attempts = 0;
};

class LateText : public mzo::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene_ = runScene();
  }
  void TearDown() override {
    Label::setTextMeasurer(nullptr);
    EngineTest::TearDown();
  }
  size_t quadsDrawn() const { return renderer_.lastFrame().texturedQuads; }
  Scene* scene_ = nullptr;
};

TEST_F(LateText, ALabelDrawnBeforeARendererGetsItsTextureWhenOneArrives) {
  auto measurer = std::make_shared<LateMeasurer>();
  Label::setTextMeasurer(measurer);
  // With no renderer the first draw cannot produce a texture. The failed attempt is remembered, so
  // five frames cost one attempt, and the arrival of a renderer allows the next.
  director()->setRenderer(nullptr);
  Label* label = Label::createWithTTF("coins", "arial.ttf", 20);
  scene_->addChild(label);
  frames(5);
  EXPECT_EQ(measurer->attempts, 1);  // failed once, not again every frame

  measurer->ready = true;  // a backend that draws text only while a renderer is there
  director()->setRenderer(&renderer_);
  frames(3);
  EXPECT_EQ(measurer->attempts, 2);
  EXPECT_EQ(quadsDrawn(), 1u);
  EXPECT_EQ(label->getContentSize(), Size(50, 20));
}

TEST_F(LateText, RenderingThatKeepsFailingIsNotRetriedEveryFrame) {
  auto measurer = std::make_shared<LateMeasurer>();
  Label::setTextMeasurer(measurer);
  Label* label = Label::createWithSystemFont("bet", "Arial", 20);
  scene_->addChild(label);
  frames(10);
  EXPECT_EQ(measurer->attempts, 1);
  EXPECT_EQ(quadsDrawn(), 0u);
  // A new text is a new attempt; so is a renderer change, once.
  label->setString("win");
  frames(10);
  EXPECT_EQ(measurer->attempts, 2);
  // Another renderer object is enough to count as a change, and it allows one more attempt, not
  // one for each of the ten frames.
  HeadlessRenderer other;
  director()->setRenderer(&other);
  frames(10);
  EXPECT_EQ(measurer->attempts, 3);
  // The director holds only a pointer to other, which ends with this body, so the fixture's
  // renderer goes back first.
  director()->setRenderer(&renderer_);
}

TEST_F(LateText, AMeasurerThatRendersInstalledLaterTakesOverTexturelessLabels) {
  // Made and drawn with the estimate, which renders nothing.
  Label* plain = Label::createWithSystemFont("jackpot", "Arial", 20);
  Label* empty = Label::createWithSystemFont("", "Arial", 20);
  Label* hidden = Label::createWithSystemFont("hidden", "Arial", 20);
  hidden->setVisible(false);
  scene_->addChild(plain);
  scene_->addChild(empty);
  scene_->addChild(hidden);
  frames(2);
  // The estimate at font size 20 gives 12 a character and 24 a line: seven characters make 84 by
  // 24.
  EXPECT_EQ(plain->getContentSize(), Size(7 * 12, 24));
  EXPECT_EQ(quadsDrawn(), 0u);

  auto measurer = std::make_shared<LateMeasurer>();
  measurer->ready = true;
  Label::setTextMeasurer(measurer);
  frames(3);
  EXPECT_EQ(measurer->attempts, 1);                          // the visible label with text only
  EXPECT_EQ(plain->getContentSize(), Size(70, 20));          // measured by the one that drew it
  // The new measurer would give an empty text a height of 20, so a size of zero shows that its
  // answer is not used here.
  EXPECT_EQ(empty->getContentSize(), Size(0, 0));
  EXPECT_EQ(quadsDrawn(), 1u);

  // The hidden label was skipped while invisible, so its attempt comes with its first drawn frame:
  // six characters, 60 wide.
  hidden->setVisible(true);
  frame();
  EXPECT_EQ(measurer->attempts, 2);
  EXPECT_EQ(hidden->getContentSize(), Size(60, 20));  // never drawn before: measured again too
  EXPECT_EQ(quadsDrawn(), 2u);
}

}  // namespace
