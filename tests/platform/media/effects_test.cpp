// Particle systems and skeletal animations: loading, timing on the manual clock, broken files.
#include "media_fixture.h"
#include "platform/media/particle_system.h"
#include "platform/media/skeleton.h"
#include "platform/renderer.h"
#include "platform/scene.h"

namespace mzo::testing {
namespace {

using engine::Director;
using engine::ParticleSystem;
using engine::Scene;
using engine::SkeletonAnimation;

class EffectsTest : public MediaTest {
 protected:
  // Makes a fresh scene the running one. The loop step of zero lets the director take it up
  // without any time passing, so each test counts its seconds from the start.
  Scene* start() {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(0);
    return scene;
  }
};

TEST_F(EffectsTest, ParticleDefinitionReadsTheGeneratedKeys) {
  engine::ParticleDefinition def;
  ASSERT_TRUE(def.load("psx_demo_stars.plist"));
  EXPECT_EQ(def.emitterType, 1);
  EXPECT_EQ(def.maxParticles, 60);
  EXPECT_FLOAT_EQ(def.life, 2);
  // A negative duration means no end: the next test finds the system still active after four
  // seconds.
  EXPECT_FLOAT_EQ(def.duration, -1);
  EXPECT_FLOAT_EQ(def.maxRadius, 160);
  EXPECT_EQ(def.blend, (engine::BlendFunc{engine::BlendFactor::SrcAlpha, engine::BlendFactor::One}));
  EXPECT_NE(def.texture.find("psx_demo_stars.png"), std::string::npos);
}

TEST_F(EffectsTest, ParticlesEmitUpToTheirCountStopAndRemoveThemselves) {
  Scene* scene = start();
  ParticleSystem* stars = ParticleSystem::create("psx_demo_stars.plist");
  ASSERT_TRUE(stars->isLoaded());
  scene->addChild(stars);
  Director::getInstance()->advance(1.0);
  size_t afterOne = stars->getParticleCount();
  // Spread evenly, 60 particles over a life of 2 s come to about 30 after the first second; the
  // bounds leave room around that.
  EXPECT_GT(afterOne, 20u);
  EXPECT_LE(afterOne, 60u);
  Director::getInstance()->advance(3.0);
  // Four seconds exceed the longest life, so early particles have died and been replaced, and the
  // count must still keep to the limit.
  EXPECT_LE(stars->getParticleCount(), 60u);
  EXPECT_TRUE(stars->isActive());

  // Drawing gives two triangles a particle, textured, additive as the file says.
  engine::DrawList list;
  stars->draw(list, engine::AffineTransform::identity());
  // All particles share one texture and blend mode and go out as a single list entry, not one
  // each.
  ASSERT_EQ(list.size(), 1u);

  stars->setAutoRemoveOnFinish(true);
  // Removing itself from the scene drops the scene's reference, which could be the last one. The
  // extra reference keeps the object alive for the checks below, and the release at the end pairs
  // with it.
  stars->retain();
  stars->stopSystem();
  EXPECT_FALSE(stars->isActive());
  // Stopping only ends emission; the living particles play out, so the wait has to outlast the
  // longest of them.
  Director::getInstance()->advance(2.5);  // longest life 2.3 s
  EXPECT_EQ(stars->getParticleCount(), 0u);
  EXPECT_EQ(stars->getParent(), nullptr) << "removed itself when the last particle died";
  stars->release();
}

TEST_F(EffectsTest, ParticleDurationEndsEmission) {
  Scene* scene = start();
  ParticleSystem* burst = ParticleSystem::create("psx_demo_stars.plist");
  // Replaces the endless duration from the file. The reset afterwards starts the system afresh, so
  // that the half second is counted from zero.
  burst->setDuration(0.5f);
  burst->resetSystem();
  scene->addChild(burst);
  Director::getInstance()->advance(0.45);
  EXPECT_TRUE(burst->isActive());
  // The two steps land on either side of the limit: 0.45 s is before 0.5 s and 0.55 s after it.
  Director::getInstance()->advance(0.1);
  EXPECT_FALSE(burst->isActive());
  size_t emitted = burst->getParticleCount();
  EXPECT_GT(emitted, 0u);
  Director::getInstance()->advance(0.5);
  // Particles may die in this time but none may be born, so the count can only stay or fall.
  EXPECT_LE(burst->getParticleCount(), emitted) << "no new particles after the duration";
}

TEST_F(EffectsTest, BrokenParticleFilesGiveAnEmptySystemAndOneLine) {
  std::string good = engine::FileUtils::shared().getStringFromFile("psx_demo_stars.plist").value_or("");
  ASSERT_FALSE(good.empty());
  // Removes the key together with its value. The 10 is the length of "</integer>", so the cut ends
  // right behind the closing tag and the rest stays a well-formed list.
  std::string noCount = good;
  size_t k = noCount.find("<key>maxParticles</key>");
  noCount.erase(k, noCount.find("</integer>", k) + 10 - k);
  // Swaps only the opening tag and the number behind it, leaving the closing tag in place. The
  // file still parses, so it is the value 7 that gets refused and not the syntax.
  std::string badType = good;
  k = badType.find("<key>emitterType</key>");
  badType.replace(badType.find("<integer>", k), badType.find("</integer>", k) - badType.find("<integer>", k),
                  "<integer>7");
  struct Case {
    const char* name;
    std::string text;
    const char* fragment;
  } cases[] = {
      {"garbage.plist", "{\"json\": true}", "not a property list"},
      {"nocount.plist", noCount, "lacks the number \"maxParticles\""},
      {"badtype.plist", badType, "unusable emitter"},
  };
  Scene* scene = start();
  for (const Case& c : cases) {
    // A new capture for each case, so that the count of one line covers this file alone.
    LogCapture log;
    ParticleSystem* p = ParticleSystem::create(write(c.name, c.text));
    // A failed load still gives a node and not a null pointer, so game code can add it to a scene
    // and let it run without a check.
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_FALSE(p->isLoaded()) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(log.contains(c.fragment)) << c.name;
    scene->addChild(p);
    Director::getInstance()->advance(0.5);
    EXPECT_EQ(p->getParticleCount(), 0u) << c.name;
  }
  LogCapture log;
  EXPECT_FALSE(ParticleSystem::create("no_such_effect.plist")->isLoaded());
  EXPECT_TRUE(log.contains("no file \"no_such_effect.plist\""));
}

TEST_F(EffectsTest, SkeletonPlaysOnceThenCallsItsEndCallbackOnTime) {
  SkeletonAnimation* s = SkeletonAnimation::createWithFile("demo_skeleton.json", "demo_skeleton.atlas");
  ASSERT_TRUE(s->isLoaded());
  EXPECT_EQ(s->getAnimationNames(), (std::vector<std::string>{"animation", "idle"}));
  EXPECT_EQ(s->getContentSize(), engine::Size(400, 120));
  int ended = 0;
  std::string endedName;
  s->setEndListener([&](const std::string& name) {
    ++ended;
    endedName = name;
  });
  ASSERT_TRUE(s->setAnimation(0, "animation", false));
  EXPECT_EQ(s->getCurrentFrameIndex(), 0);
  // 12 frames of 0.08 s: 0.96 s, which 1/60 s steps reach at the 58th.
  for (int i = 0; i < 57; ++i) s->update(1.0f / 60);
  EXPECT_EQ(ended, 0);
  // 57 steps make 0.95 s, inside the last frame, which runs from 11 * 0.08 = 0.88 s to 0.96 s.
  EXPECT_EQ(s->getCurrentFrameIndex(), 11);
  // The 58th step reaches about 0.967 s, past the end, and the callback has to come within this
  // very update.
  s->update(1.0f / 60);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(endedName, "animation");
  EXPECT_TRUE(s->isComplete());
  // Another second of updates on a finished animation must neither call the listener again nor run
  // past the last frame.
  for (int i = 0; i < 60; ++i) s->update(1.0f / 60);
  EXPECT_EQ(ended, 1) << "once means once";
  EXPECT_EQ(s->getCurrentFrameIndex(), 11) << "the last frame stays shown";

  // Frame boundaries: 0.24 s is the start of the fourth frame.
  s->setAnimation("animation", false);
  // As a float, 0.24 is stored as about 0.239999995, and dividing that by 0.08 in double precision
  // gives slightly less than 3. Plain truncation would then show index 2, so the lookup has to
  // allow for rounding at a boundary.
  s->update(0.24f);
  EXPECT_EQ(s->getCurrentFrameIndex(), 3);
}

TEST_F(EffectsTest, LoopedSkeletonWrapsWithoutEnding) {
  SkeletonAnimation* s = SkeletonAnimation::createWithFile("demo_skeleton.json", "demo_skeleton.atlas");
  int ended = 0, loops = 0;
  s->setEndListener([&](const std::string&) { ++ended; });
  s->setLoopListener([&](const std::string&) { ++loops; });
  ASSERT_TRUE(s->setAnimation(0, "idle", true));
  for (int i = 0; i < 170; ++i) s->update(1.0f / 60);  // 2.83 s of a 0.8 s loop
  EXPECT_EQ(ended, 0);
  // 170 steps make 2.833 s, which passes the 0.8 s mark three times, at 0.8, 1.6 and 2.4 s.
  EXPECT_EQ(loops, 3);
  EXPECT_FALSE(s->isComplete());
  // About 0.433 s are left after three loops. A wrap has to carry its overshoot along; going back
  // to zero each time would lose a little per loop and drift out of step.
  EXPECT_NEAR(s->getAnimationTime(), 170.0 / 60 - 2.4, 1e-3);
  LogCapture log;
  // A refused name changes nothing: the looping animation stays current, so a misspelt name does
  // not blank the figure.
  EXPECT_FALSE(s->setAnimation(0, "dance", false));
  EXPECT_TRUE(log.contains("no animation \"dance\""));
  EXPECT_EQ(s->getCurrentAnimation(), "idle");
}

TEST_F(EffectsTest, SkeletonRunsOnTheDirectorClock) {
  Scene* scene = start();
  SkeletonAnimation* s = SkeletonAnimation::createWithFile("demo_skeleton.json", "demo_skeleton.atlas");
  int ended = 0;
  s->setEndListener([&](const std::string&) { ++ended; });
  s->setAnimation(0, "animation", false);
  // No update is called by hand here; being a child of the running scene has to be enough. The two
  // advances stop at 0.9 and 1.0 s, on either side of the 0.96 s length.
  scene->addChild(s);
  Director::getInstance()->advance(0.9);
  EXPECT_EQ(ended, 0);
  Director::getInstance()->advance(0.1);
  EXPECT_EQ(ended, 1);
  // It draws the sprites of its frame.
  engine::DrawList list;
  s->draw(list, engine::AffineTransform::identity());
  EXPECT_GT(list.size(), 0u);
}

TEST_F(EffectsTest, BrokenSkeletonsGiveAnEmptyNodeAndOneLine) {
  std::string atlas = engine::FileUtils::shared().getStringFromFile("demo_skeleton.atlas").value_or("");
  std::string json = engine::FileUtils::shared().getStringFromFile("demo_skeleton.json").value_or("");
  ASSERT_FALSE(atlas.empty());
  // The picture goes beside the rewritten atlas files, so that a missing image is not the reason
  // these cases fail.
  copyAsset(assetRoot() + "/hd/demo_skeleton.png", "demo_skeleton.png");
  std::string goodAtlas = write("good.atlas", atlas);
  // The appended line has the form of a region record but claims a width of 4000, and the loader
  // has to refuse it.
  std::string outside = atlas + "region huge 0 0 4000 10\n";
  std::string unknownRegion = json;
  // The 8 covers "banner" with its quotes. Only the first mention changes, so the JSON stays valid
  // and the failure comes from the name lookup. If the asset no longer held that name, replace
  // would throw.
  unknownRegion.replace(unknownRegion.find("\"banner\""), 8, "\"nothing\"");
  // Each row spoils one input and pairs it with a good partner, so the expected fragment points to
  // a single cause.
  struct Case {
    std::string json, atlas;
    const char* fragment;
  } cases[] = {
      {write("truncated.json", json.substr(0, json.size() / 2)), goodAtlas, "not valid JSON"},
      {write("notours.json", "{\"format\":\"spine\"}"), goodAtlas, "not an mzo skeleton"},
      {write("unknown.json", unknownRegion), goodAtlas, "unknown region"},
      {write("ok.json", json), write("outside.atlas", outside), "bad region record"},
      {write("ok2.json", json), "no_such.atlas", "no file \"no_such.atlas\""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    SkeletonAnimation* s = SkeletonAnimation::createWithFile(c.json, c.atlas);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isLoaded()) << c.fragment;
    EXPECT_EQ(log.lines().size(), 1u) << c.fragment;
    EXPECT_TRUE(log.contains(c.fragment)) << c.fragment;
    // An empty node has to take every later call quietly: it refuses the animation, survives an
    // update and draws nothing.
    EXPECT_FALSE(s->setAnimation(0, "animation", false));
    s->update(1);
    engine::DrawList list;
    s->draw(list, engine::AffineTransform::identity());
    EXPECT_EQ(list.size(), 0u);
  }
}

}  // namespace
}  // namespace mzo::testing
