// Each machine's look: its configuration, its effects and frame, and every asset name it uses
// resolved in the generated art pack.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/actions.h"
#include "platform/audio_engine.h"
#include "platform/media/media.h"
#include "reels/buster.h"
#include "reels_fixture.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

// What one machine must look like. Style 1 is a roll-down machine with 3 rows and style 2 a
// drop-down machine with 4; circles says whether an on_circle callback is set, and pieceCount is
// matched against the buster settings.
struct LookCase {
  int id;
  int style;
  float x, y, w, h;
  bool circles;
  const char* stopSound;
  int pieceCount;
};

// Names each case by machine id, so a failure reads Game5 instead of a bare index. The ids in the
// table must stay unique, because googletest refuses duplicate names within a suite.
std::string lookName(const ::testing::TestParamInfo<LookCase>& p) { return "Game" + std::to_string(p.param.id); }

// Rows of one style mostly share their numbers, so the odd ones matter: 5 is 690 tall with its own
// stop sound and 7 pieces, 7 is narrower and starts further right. Dividing h by the row count
// gives the cell height, such as 740 / 4 = 185.
const LookCase kLooks[] = {
    {1, 2, 380, 240, 231, 740, false, "symbol_drop", 0},  {2, 1, 380, 270, 230, 680, true, "symbol_roll", 0},
    {3, 2, 380, 240, 231, 740, false, "symbol_drop", 0},  {4, 1, 380, 270, 230, 680, false, "symbol_roll", 0},
    {5, 2, 380, 265, 231, 690, false, "symbol_drop2", 7}, {6, 1, 380, 270, 230, 680, true, "symbol_roll", 0},
    {7, 2, 470, 240, 191, 740, false, "symbol_drop", 0},  {8, 1, 380, 270, 230, 680, false, "symbol_roll", 0},
    {9, 1, 380, 270, 230, 680, true, "symbol_roll", 0},   {10, 1, 380, 270, 230, 680, true, "symbol_roll", 0},
};

class Looks : public ReelsTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(Looks, ConfigurationOfTheMachine) {
  const auto& c = GetParam();
  zanvik::wwMachineConf conf;
  // The two callbacks set here stand for what a scene installs before asking for the look.
  // fillMachineConf must neither replace on_spin_over nor add to or clear wicomb_callbacks, which
  // is why the latter must still hold exactly one entry afterwards.
  bool sceneCallbackKept = false;
  conf.on_spin_over = [&](const zanvik::wwResultConf&) { sceneCallbackKept = true; };
  conf.wicomb_callbacks[11] = [](const std::vector<void*>&) {};
  ASSERT_TRUE(reels::fillMachineConf(c.id, conf));
  conf.on_spin_over({});
  EXPECT_TRUE(sceneCallbackKept);
  EXPECT_EQ(conf.wicomb_callbacks.size(), 1u);
  EXPECT_EQ(reels::machineStyle(c.id), c.style);
  EXPECT_FLOAT_EQ(conf.x, c.x);
  EXPECT_FLOAT_EQ(conf.y, c.y);
  EXPECT_FLOAT_EQ(conf.reel_size.width, c.w);
  EXPECT_FLOAT_EQ(conf.reel_size.height, c.h);
  EXPECT_FLOAT_EQ(conf.gap, 5);
  EXPECT_EQ(conf.rows, c.style == 1 ? 3 : 4);
  EXPECT_EQ(conf.reel_count, 5);
  // Picture names start with the machine id, so machine 2 uses s2-1.png for code 1 and s2-wild.png
  // for code 10.
  std::string s = "s";
  s.append(std::to_string(c.id)).append("-");
  EXPECT_EQ(conf.pictures.at(1), s + "1.png");
  EXPECT_EQ(conf.pictures.at(10), s + "wild.png");
  EXPECT_EQ(conf.pictures.at(11), s + "scatter.png");
  EXPECT_EQ(conf.pictures.at(12), s + "bonus.png");
  // Only machines 2 and 6 give code 9 an anchor of its own; for the other ids the map must have no
  // such key.
  EXPECT_EQ(conf.anchors.count(9), (c.id == 2 || c.id == 6) ? 1u : 0u);
  // Codes 11 and 12, the scatter and bonus pictures checked above, count as special on roll-down
  // machines only.
  EXPECT_EQ(conf.special_codes, c.style == 1 ? (std::vector<int>{11, 12}) : std::vector<int>{});
  EXPECT_EQ(conf.sound_stop, c.stopSound);
  EXPECT_EQ(conf.sound_stop_special, c.style == 1 ? "symbol_roll_sp" : "symbol_drop_sp");
  EXPECT_EQ(conf.sound_speed_up, c.style == 1 ? "stop_speed" : "");
  EXPECT_EQ(conf.buster.pieceCount, c.pieceCount);
  EXPECT_EQ(static_cast<bool>(conf.on_circle), c.circles);
  EXPECT_EQ(conf.symbol_callbacks.size(), 10u);
  auto* view = reels::createMachineView(c.id);
  ASSERT_NE(view, nullptr);
  // Both casts are checked against the style, so a view that is of neither class, or of the wrong
  // one, fails.
  EXPECT_EQ(dynamic_cast<zanvik::CCSlotMachineDropDown*>(view) != nullptr, c.style == 2);
  EXPECT_EQ(dynamic_cast<zanvik::CCSlotMachineRollDown*>(view) != nullptr, c.style == 1);
}

INSTANTIATE_TEST_SUITE_P(TenMachines, Looks, ::testing::ValuesIn(kLooks), lookName);

// 0 and 11 lie just outside the ids 1 to 10. The 7 is a marker: a refused call has to leave the
// caller's x as it was.
TEST_F(ReelsTest, UnknownMachinesAreRefused) {
  zanvik::wwMachineConf conf;
  conf.x = 7;
  EXPECT_FALSE(reels::fillMachineConf(11, conf));
  EXPECT_FALSE(reels::fillMachineConf(0, conf));
  EXPECT_FLOAT_EQ(conf.x, 7);
  EXPECT_EQ(reels::createMachineView(0), nullptr);
}

// Symbol views of a prepared machine, for the effect tests.
class Effects : public ReelsTest {
 protected:
  // Takes the top view of the second reel and overwrites its code. Only the number changes, so the
  // picture is still the one drawn from seed 2; each call builds a fresh machine and replaces
  // conf_.
  zanvik::CCSymbol* symbolOf(int id, int code) {
    auto* view = makeMachine(id, 2);
    auto* s = view->reelViews()[1]->views[0];
    s->symbol.code = code;
    return s;
  }
};

TEST_F(Effects, DropDownSymbolsBurstAtTheirPlaceInTheirParent) {
  auto* s = symbolOf(5, 3);
  conf_.symbol_callbacks.at(3)(s);
  // The burst is looked up as the parent's newest child. Being a sibling of the symbol, it shares
  // its coordinate space, which is what makes comparing the two positions meaningful.
  auto* burst = dynamic_cast<zanvik::CCBuster*>(s->getParent()->getChildren().back());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->getPosition(), s->getPosition());
  EXPECT_EQ(burst->conf.piecePrefix, "bustex");
  EXPECT_EQ(burst->getChildrenCount(), 10u);
  EXPECT_EQ(soundsNamed("sfx/symbol_bomb").size(), 1u);
}

TEST_F(Effects, RollDownSymbolsFlipForeverOneTurnEveryFourSeconds) {
  auto* s = symbolOf(9, 3);
  conf_.symbol_callbacks.at(3)(s);
  // At 60 frames a second this is 0.5 s, half of a turn. By 2 s the symbol rests at 360, and at
  // 4.5 s it reads 180 again and not 540, so each turn starts over from zero.
  frames(30);
  EXPECT_NEAR(s->getTurnY(), 180, 0.5);
  frames(60 + 30);
  EXPECT_FLOAT_EQ(s->getTurnY(), 360);
  frames(150);  // 4 s on: the next turn is under way
  EXPECT_NEAR(s->getTurnY(), 180, 0.5);
}

// One animated symbol effect and its expected place. With corner set, x is dx itself and y counts
// from the top edge: on a symbol 200 tall, a dy of -50 gives y = 150. Otherwise both offsets are
// added to half the size.
struct FrameEffectCase {
  const char* name;
  int id, code;
  const char* prefix;
  float dx, dy;  // from the symbol's centre; the wild is placed from its corner
  bool corner;
};

class FrameEffects : public Effects, public ::testing::WithParamInterface<FrameEffectCase> {};

TEST_P(FrameEffects, AnimationSitsWhereTheMachineSays) {
  const auto& c = GetParam();
  const std::string prefix = c.prefix;
  // Makes the 25 numbered pictures before the callback asks for them. The two-digit padding
  // matters: i = 0 gives s2-4/effect00.png, the form of name the effect must start on.
  for (int i = 0; i < 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", i);
    picture(prefix + name, 50, 50);
  }
  auto* s = symbolOf(c.id, c.code);
  // Children the symbol already has would spoil the count of one below.
  s->removeAllChildren();
  conf_.symbol_callbacks.at(c.code)(s);
  ASSERT_EQ(s->getChildrenCount(), 1u);
  auto* effect = dynamic_cast<engine::Sprite*>(s->getChildren()[0]);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->getPictureName(), prefix + "00.png");
  const auto size = s->getContentSize();
  EXPECT_FLOAT_EQ(effect->getPositionX(), c.corner ? c.dx : size.width / 2 + c.dx);
  EXPECT_FLOAT_EQ(effect->getPositionY(), c.corner ? size.height + c.dy : size.height / 2 + c.dy);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameEffects,
                         ::testing::Values(FrameEffectCase{"Game2Code4", 2, 4, "s2-4/effect", 0, 20, false},
                                           FrameEffectCase{"Game2Code5", 2, 5, "s2-5/effect", 0, -3, false},
                                           FrameEffectCase{"Game2Code6", 2, 6, "s2-6/effect", -1, 42, false},
                                           FrameEffectCase{"Game4Code8", 4, 8, "s4-8/effect", 0, 0, false},
                                           FrameEffectCase{"Game4Wild", 4, 10, "s4-wild/effect", 15, -50, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The flip acts on the symbol itself, so it adds no child. Running the callbacks of two different
// codes on one symbol leaves two actions, which shows that both codes are wired to a flip.
TEST_F(Effects, Game6AndGame8FlipEveryCode) {
  for (int id : {6, 8}) {
    auto* s = symbolOf(id, 4);
    s->removeAllChildren();
    conf_.symbol_callbacks.at(4)(s);
    conf_.symbol_callbacks.at(8)(s);
    EXPECT_EQ(s->getChildrenCount(), 0u);
    EXPECT_EQ(s->getNumberOfRunningActions(), 2u);
  }
}

TEST_F(Effects, CirclesAreRingsStretchedUpAtEveryCentre) {
  // Registers the ten frames circle2_0.png to circle2_9.png over one shared 220 by 130 picture, so
  // whichever of them a ring uses is found.
  for (int i = 0; i < 10; ++i) {
    picture("ring.png", 220, 130);
    engine::SpriteFrameCache::shared().registerFrame("circle2_" + std::to_string(i) + ".png", "ring.png", {0, 0, 220, 130});
  }
  auto* layer = engine::Layer::create();
  reels::onCircle({{10, 20}, {30, 40}, {50, 60}}, layer, 4);
  ASSERT_EQ(layer->getChildrenCount(), 3u);
  // Rings are added in the order of the centres, so index 1 belongs to (30, 40). Only the height
  // is stretched; the width keeps its scale of 1.
  auto* ring = layer->getChildren()[1];
  EXPECT_EQ(ring->getPosition(), engine::Vec2(30, 40));
  EXPECT_FLOAT_EQ(ring->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(ring->getScaleY(), 1.6667f);
}

TEST_F(Effects, DefaultScatterGlowAddsAnAdditiveCopyEveryHalfSecond) {
  auto* s = symbolOf(1, 11);
  // Clears the symbol first, so that every child counted from here on is a glow.
  s->removeAllChildren();
  reels::showScattersEffect(1, {s});
  frame();
  ASSERT_EQ(s->getChildrenCount(), 1u);
  auto* glow = dynamic_cast<engine::Sprite*>(s->getChildren()[0]);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->getBlendFunc(), engine::BlendFunc::additive());
  EXPECT_EQ(glow->getPictureName(), s->getPictureName());
  // Together with the single frame above this makes 25 frames, just past the 24 that a glow lives.
  // Six more reach frame 31, just past the half-second period of 30, so exactly one new glow is
  // there.
  frames(24);  // 0.4 s: grown, faded and gone
  EXPECT_EQ(s->getChildrenCount(), 0u);
  frames(6);  // 0.5 s: the next one
  EXPECT_EQ(s->getChildrenCount(), 1u);
  reels::showBonusEffect(1, {s});  // the default bonus effect is nothing
  EXPECT_EQ(s->getChildrenCount(), 1u);
}

TEST_F(Effects, LitFrameAddsTheViewBetweenItsPiecesAndLightsUpAtTwoAndThreeAndAHalfSeconds) {
  for (const char* p : {"slots_bg1_2a.png", "slots_bg1_2b.png", "slots_bg1_1a.png", "slots_bg1_1b.png"}) picture(p, 100, 100);
  picture("slots_bg2_1a.png", 260, 800);
  picture("slots1_lightholder.png", 120, 60);
  for (int i = 1; i <= 8; ++i) {
    picture("light.png", 120, 120);
    engine::SpriteFrameCache::shared().registerFrame("slots1_light" + std::to_string(i) + ".png", "light.png", {0, 0, 120, 120});
  }
  // The layer has to hang in the running scene, because the lights are checked by letting frames
  // pass and their actions must advance.
  auto* scene = runScene();
  auto* layer = engine::Layer::create();
  scene->addChild(layer);
  auto* marker = engine::Node::create();
  // The frame builder calls back at the point where the machine view belongs. The marker takes the
  // view's place, and its index among the layer's children shows what lies behind it and what in
  // front.
  reels::buildMachineFrame(layer, 7, [&] { layer->addChild(marker); });
  const auto& children = layer->getChildren();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[2], marker);
  auto* holder = children[3];
  EXPECT_EQ(holder->getContentSize().width, 1550);
  auto* left = holder->getChildren()[2];
  auto* right = dynamic_cast<engine::Sprite*>(holder->getChildren()[3]);
  EXPECT_FLOAT_EQ(left->getPositionX(), 230);
  ASSERT_NE(right, nullptr);
  // The two sides are not exact mirror images: 230 mirrored in a width of 1550 would be 1320, and
  // the upper lights differ by 2 as well. Each side is therefore checked against its own numbers.
  EXPECT_FLOAT_EQ(right->getPositionX(), 1318);
  EXPECT_TRUE(right->isFlippedX());
  auto* leftLight = left->getChildren()[0];
  auto* rightLight = right->getChildren()[0];
  EXPECT_EQ(leftLight->getPosition(), engine::Vec2(130, 740));
  EXPECT_EQ(left->getChildren()[1]->getPosition(), engine::Vec2(132, 620));
  EXPECT_EQ(right->getChildren()[1]->getPosition(), engine::Vec2(130, 620));
  // 120 frames are 2 s, when the left light is still dark; 6 more find it lit. Another 90 make 216
  // frames, or 3.6 s, just past the 3.5 s at which the right one comes on.
  frames(120);
  EXPECT_EQ(leftLight->getOpacity(), 0);
  frames(6);
  EXPECT_EQ(leftLight->getOpacity(), 255);
  EXPECT_EQ(rightLight->getOpacity(), 0);
  frames(90);
  EXPECT_EQ(rightLight->getOpacity(), 255);
}

TEST_F(Effects, PlainFrameAddsTheViewAfterTheBackAndBeforeTheSides) {
  auto* layer = engine::Layer::create();
  auto* marker = engine::Node::create();
  // No scene holds this layer, so the test keeps its own reference until the release at the end.
  layer->retain();
  reels::buildMachineFrame(layer, 4, [&] { layer->addChild(marker); });
  const auto& children = layer->getChildren();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[1], marker);
  // Heights are written as distances from the top of a 1080 high stage, while y grows upwards:
  // 1080 - 445.5 = 634.5.
  EXPECT_EQ(children[0]->getPosition(), engine::Vec2(960, 1080 - 445.5f));
  EXPECT_EQ(children[2]->getPosition(), engine::Vec2(333.5f, 1080 - 484));
  EXPECT_TRUE(static_cast<engine::Sprite*>(children[3])->isFlippedX());
  layer->release();
}

// ---- the generated art pack

std::string assetRoot() {
  // The first source that yields a path wins: MZO_ASSETS, then the assets folder under
  // MZO_BUILD_DIR, then a path worked out from the running program. A variable set to nothing
  // counts as unset.
  if (const char* a = std::getenv("MZO_ASSETS"); a && *a) return a;
  if (const char* b = std::getenv("MZO_BUILD_DIR"); b && *b) return std::string(b) + "/assets";
  char self[PATH_MAX] = {};
  // readlink does not terminate the string, so the length it returns is used. Going up two levels
  // turns /b/tests/prog into /b/assets.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  return (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() / "assets").string();
}

class Pack : public ReelsTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ReelsTest::SetUp();
    root_ = assetRoot();
    MZO_REQUIRE(std::filesystem::exists(root_ + "/hd"), "no generated art at " << root_);
    engine::media::MediaOptions options;
    options.headless = true;
    options.audio = false;
    options.assetRoot = root_;
    engine::media::install(options);
  }
  void TearDown() override {
    engine::media::uninstall();
    ReelsTest::TearDown();
  }
  std::string root_;
};

TEST_P(Pack, EveryPictureFrameAndSoundOfTheMachineResolves) {
  const int id = GetParam();
  // The sheets go first, because the frame lookups below read the shared cache that this call
  // fills.
  EXPECT_TRUE(reels::loadMachineSheets(id));
  const auto assets = reels::machineAssets(id);
  EXPECT_GE(assets.frames.size(), 12u);
  for (const auto& f : assets.frames) EXPECT_NE(engine::SpriteFrameCache::shared().getSpriteFrameByName(f), nullptr) << f;
  for (const auto& p : assets.pictures) EXPECT_NE(engine::TextureCache::shared().addImage(p), nullptr) << p;
  for (const auto& s : assets.sounds) EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->resolve(s).empty()) << s;
  // And a prepared view shows real frames on every cell.
  auto* view = makeMachine(id, 1);
  // makeMachine registers made-up frames only for names the cache lacks, so the sheets loaded
  // above keep their own frames in this view.
  for (auto* reel : view->reelViews())
    for (auto* v : reel->views) EXPECT_NE(v->getSpriteFrame(), nullptr);
  // The front() after the stream operator is evaluated only when the check fails, that is when
  // there is a line to print, so an empty log does no harm.
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

// Range leaves out its upper end, so this covers ids 1 to 10.
INSTANTIATE_TEST_SUITE_P(TenMachines, Pack, ::testing::Range(1, 11),
                         [](const auto& p) { return "Game" + std::to_string(p.param); });

}  // namespace
}  // namespace mzo::testing
