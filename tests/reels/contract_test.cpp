// The base contract: preparation, the spin guard, combination callbacks, symbol views, the
// payline overlay and the looksline's clear.
#include <algorithm>

#include <json/value.h>

#include "platform/label.h"
#include "reels_fixture.h"

namespace mzo::testing {
namespace {

using zanvik::CCSlotMachine;
using zanvik::CCSymbol;

// Adds nothing to ReelsTest; it names the suite and is the base of the parameterised fixtures
// WicombOrder and Anchors.
class ContractTest : public ReelsTest {};

TEST_F(ContractTest, PrepareKeepsGivenColourAndDrawsTheOthersRedGreenBlue) {
  // The model: the same seed and engine, then three draws mod 255 per payline lacking a colour.
  srand48(77);
  zanvik::engine model;
  zanvik::prepare_machine(model, 2);
  std::map<int, zanvik::wwColor3B> expected;
  // Starts at 1 because payline 0 is handed a colour below and must cost no draws. If preparation
  // drew for it anyway, the colours of the other 19 would come out three draws late.
  for (int i = 1; i < static_cast<int>(model.parser.paylines.size()); ++i) {
    zanvik::wwColor3B c;
    // One statement per channel fixes the order of the draws; as arguments of one function call
    // they could be evaluated in any order. The remainder runs from 0 to 254, so 255 doesn't
    // occur.
    c.r = static_cast<uint8_t>(lrand48() % 255);
    c.g = static_cast<uint8_t>(lrand48() % 255);
    c.b = static_cast<uint8_t>(lrand48() % 255);
    expected[i] = c;
  }
  // Uses the model's seed and machine id. The given colour goes in through the adjusting callback,
  // which has to act before preparation fills the gaps.
  auto* view = makeMachine(2, 77, "", [](zanvik::wwMachineConf& c) { c.payline_colors[0] = {1, 2, 3}; });
  ASSERT_EQ(view->conf.payline_colors.size(), 20u);
  EXPECT_EQ(view->conf.payline_colors[0], (zanvik::wwColor3B{1, 2, 3}));
  for (const auto& [i, c] : expected) EXPECT_EQ(view->conf.payline_colors[i], c) << "payline " << i;
  EXPECT_EQ(view->conf.symbols.size(), engine_.spinner.symbols.size());
}

// Positions are checked along with types: the reels take indexes 0 to 4, and 5 and 6 must be the
// very nodes that the machine's payline and looksline pointers hold.
TEST_F(ContractTest, ChildrenAreReelsThenPaylineThenLooksline) {
  auto* view = makeMachine(2, 1);
  const auto& children = view->getChildren();
  ASSERT_EQ(children.size(), 7u);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(children[static_cast<size_t>(i)]->getKind(), "CCReel");
  EXPECT_EQ(children[5], view->payline);
  EXPECT_EQ(children[6], view->looksline);
  EXPECT_EQ(view->looksline->effects->getLocalZOrder(), 1);
}

TEST_F(ContractTest, ReelLayoutPlacesViewsOnCellCentres) {
  auto* view = makeMachine(1, 3);
  const auto& reels = view->reelViews();
  ASSERT_EQ(reels.size(), 5u);
  for (size_t i = 0; i < reels.size(); ++i) {
    EXPECT_FLOAT_EQ(reels[i]->getPositionX(), 380 + static_cast<float>(i) * 236);
    EXPECT_FLOAT_EQ(reels[i]->getPositionY(), 1080 - 840);
    ASSERT_EQ(reels[i]->views.size(), 4u);
    // Row 0 is the top row while y grows upwards. With four cells of 185 in a height of 740, row 0
    // is centred at 740 - 92.5 = 647.5 and row 3 at 92.5. The usposAt function must agree with
    // where the views really stand.
    for (int row = 0; row < 4; ++row) {
      const auto p = reels[i]->views[static_cast<size_t>(row)]->getPosition();
      EXPECT_FLOAT_EQ(p.x, 231.0f / 2);
      EXPECT_FLOAT_EQ(p.y, 740 - 185.0f / 2 - 185.0f * static_cast<float>(row));
      EXPECT_FLOAT_EQ(reels[i]->usposAt(row).y, p.y);
    }
    EXPECT_EQ(reels[i]->getClippingRegion().size.height, 740);
  }
}

// The running request holds 1 and the refused one 7, so a request stored before the guard is
// checked would show up as a changed bet.
TEST_F(ContractTest, SpinDuringASpinIsRefusedAndChangesNothing) {
  auto* view = makeMachine(2, 5);
  EXPECT_EQ(view->spin(request(1)), 0);
  EXPECT_TRUE(view->spinning);
  srand48(99);  // a refused spin draws nothing
  const auto before = view->request.engine_conf.bet;
  EXPECT_EQ(view->spin(request(7)), 1);
  EXPECT_EQ(view->request.engine_conf.bet, before);
  // This must be the first number after seed 99. Had the refused spin drawn once, it would be the
  // second and differ from the number drawn after reseeding.
  const long after = lrand48();
  srand48(99);
  EXPECT_EQ(after, lrand48());
}

// The return value is 1 here as it is for a spin during a spin, so the log line is what tells the
// two refusals apart.
TEST_F(ContractTest, SpinBeforePrepareIsRefused) {
  auto* view = zanvik::CCSlotMachineRollDown::create();
  EXPECT_EQ(view->spin(request(1)), 1);
  EXPECT_FALSE(view->spinning);
  EXPECT_TRUE(log_.contains("before prepare"));
}

struct WicombCase {
  const char* name;
  std::vector<int> codes;  // matched combinations, in the result's order
  std::vector<int> calledWithCallbacks;  // codes that have a callback
  std::vector<int> expectedOrder;
};

class WicombOrder : public ContractTest, public ::testing::WithParamInterface<WicombCase> {};

// A hand-made result is passed straight to _parserWicombs, so no spin is needed. For example,
// codes listed as 12, 3, 11 must call back as 3, 11, 12, and a listed code with no callback is
// passed over.
TEST_P(WicombOrder, CallbacksRunByCodeLowestFirst) {
  const auto& c = GetParam();
  std::vector<int> order;
  // The callbacks outlive this loop, so each captures its code by value. The order vector is
  // captured by reference and must live until _parserWicombs has run.
  auto* view = makeMachine(2, 11, "", [&](zanvik::wwMachineConf& conf) {
    for (int code : c.calledWithCallbacks)
      conf.wicomb_callbacks[code] = [&order, code](const std::vector<void*>& views) {
        order.push_back(code);
        for (void* v : views) EXPECT_NE(v, nullptr);
      };
  });
  zanvik::result r;
  for (int code : c.codes) {
    zanvik::wicombination w(3, code, 3, 3);
    // Both cells lie inside the three-row window, so the null check in the callback has real views
    // to look at.
    w.cells = {{0, 0}, {1, 1}};
    r.wincombs.push_back(w);
  }
  view->_parserWicombs(r);
  EXPECT_EQ(order, c.expectedOrder);
}

INSTANTIATE_TEST_SUITE_P(Table, WicombOrder,
                         ::testing::Values(WicombCase{"TwelveThenEleven", {12, 11}, {11, 12}, {11, 12}},
                                           WicombCase{"OnlyTwelveHasACallback", {12, 11}, {12}, {12}},
                                           WicombCase{"NoneMatched", {}, {11, 12}, {}},
                                           WicombCase{"CollectionBetween", {12, 3, 11}, {3, 11, 12}, {3, 11, 12}}),
                         [](const auto& p) { return std::string(p.param.name); });

// Four cells go in and two views come out, in the cells' order. The list is shortened, not padded
// with nulls, so a callback can't match its entries to the combination's cells by index.
TEST_F(ContractTest, ACellWithoutAViewIsLeftOutOfTheCallbackList) {
  std::vector<void*> got;
  auto* view = makeMachine(2, 12, "", [&](zanvik::wwMachineConf& conf) {
    conf.wicomb_callbacks[11] = [&](const std::vector<void*>& views) { got = views; };
  });
  zanvik::result r;
  zanvik::wicombination w(3, 11, 3, 3);
  w.cells = {{0, 0}, {9, 1}, {1, 7}, {2, 2}};  // row 9 and reel 7 hold no view
  r.wincombs.push_back(w);
  view->_parserWicombs(r);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], view->getSymbol({0, 0}, true));
  EXPECT_EQ(got[1], view->getSymbol({2, 2}, true));
}

// The x and y fields are the anchor expected on the view, and logged says whether the text must be
// reported. Empty text means the centre without a log line; malformed text also gives the centre
// but is logged.
struct AnchorCase {
  const char* name;
  const char* text;
  float x, y;
  bool logged;
};

class Anchors : public ContractTest, public ::testing::WithParamInterface<AnchorCase> {};

// Exactly two numbers and a comma are accepted. One number, three numbers or text left over after
// the second, as in 0.1,0.2x, reject the whole value, so no half-read anchor is used.
TEST_P(Anchors, AnchorTextGivesTheAnchorOrTheCentre) {
  const auto& c = GetParam();
  zanvik::wwMachineConf conf;
  reels::fillMachineConf(2, conf);
  // Has to follow fillMachineConf, which supplies the picture names. A missing picture writes a
  // log line of its own, which would upset the exact line count at the end.
  registerPictures(conf);
  conf.anchors[9] = c.text;
  auto* view = CCSymbol::create();
  view->setSymbol(zanvik::symbol(9, 1, 1), conf);
  EXPECT_FLOAT_EQ(view->getAnchorPoint().x, c.x);
  EXPECT_FLOAT_EQ(view->getAnchorPoint().y, c.y);
  EXPECT_EQ(log_.lines().size(), c.logged ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Anchors,
                         ::testing::Values(AnchorCase{"TwoNumbers", "0.45,0.3", 0.45f, 0.3f, false},
                                           AnchorCase{"Empty", "", 0.5f, 0.5f, false},
                                           AnchorCase{"OneNumber", "0.45", 0.5f, 0.5f, true},
                                           AnchorCase{"Words", "left,top", 0.5f, 0.5f, true},
                                           AnchorCase{"ThreeNumbers", "0.1,0.2,0.3", 0.5f, 0.5f, true},
                                           AnchorCase{"TrailingText", "0.1,0.2x", 0.5f, 0.5f, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Debug mode replaces the picture with two children, the drawn frame first and the code label
// after it. The height then comes from the cell, 680 / 3 or about 226.7, as there is no picture to
// take it from.
TEST_F(ContractTest, DebugViewsShowTheirCodeAndNoPicture) {
  zanvik::wwMachineConf conf;
  reels::fillMachineConf(2, conf);
  registerPictures(conf);
  conf.debug = conf.debug_symbol_code = conf.debug_symbol_rect = true;
  conf.payline_colors[7] = {10, 20, 30};
  auto* view = CCSymbol::create();
  view->setSymbol(zanvik::symbol(7, 1, 1), conf);
  EXPECT_EQ(view->getPictureName(), "");
  ASSERT_EQ(view->getChildrenCount(), 2u);
  EXPECT_STREQ(view->getChildren()[0]->getKind(), "DrawNode");
  auto* label = dynamic_cast<engine::Label*>(view->getChildren()[1]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getString(), "7");
  EXPECT_EQ(label->getColor(), engine::Color3B::black());
  EXPECT_FLOAT_EQ(view->getContentSize().height, 680.0f / 3);
  // On an ordinary view normalize removes the children, as NormalizeStopsActionsAndShowsTheView
  // checks; debug views must come through it intact or they would lose their label.
  view->normalize();  // debug children stay
  EXPECT_EQ(view->getChildrenCount(), 2u);
}

TEST_F(ContractTest, MissingPictureLeavesABlankFrameAndOneLogLine) {
  zanvik::wwMachineConf conf;
  reels::fillMachineConf(2, conf);
  conf.pictures[3] = "nowhere.png";
  // Five views ask for the same missing picture. Each is left without a frame, but the miss is
  // logged once, so a whole window of such symbols doesn't flood the log.
  for (int i = 0; i < 5; ++i) {
    auto* view = CCSymbol::create();
    view->setSymbol(zanvik::symbol(3, 1, 1), conf);
    EXPECT_EQ(view->getSpriteFrame(), nullptr);
  }
  EXPECT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.contains("nowhere.png"));
}

// Views are reused after win effects, so all the leftovers are set up together: a child, a reduced
// scale, hidden state and a flip. After normalize none of them may remain.
TEST_F(ContractTest, NormalizeStopsActionsAndShowsTheView) {
  zanvik::wwMachineConf conf;
  reels::fillMachineConf(2, conf);
  registerPictures(conf);
  auto* scene = runScene();
  auto* view = CCSymbol::create();
  view->setSymbol(zanvik::symbol(1, 1, 1), conf);
  scene->addChild(view);
  view->addChild(engine::Node::create());
  view->setScale(0.3f);
  view->setVisible(false);
  reels::onSymbolFlip(view);
  view->normalize();
  EXPECT_EQ(view->getNumberOfRunningActions(), 0u);
  EXPECT_FLOAT_EQ(view->getScale(), 1.0f);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->getChildrenCount(), 0u);
}

// The callback is looked up by the symbol's code and receives the view itself. Code 5 has none,
// and its showWinEffect must pass without calling the one for 4.
TEST_F(ContractTest, ShowWinEffectCallsTheCodesCallbackOnly) {
  zanvik::wwMachineConf conf;
  std::vector<void*> calls;
  conf.symbol_callbacks[4] = [&](void* v) { calls.push_back(v); };
  auto* four = CCSymbol::create();
  four->setSymbol(zanvik::symbol(4, 1, 1), conf);
  auto* five = CCSymbol::create();
  five->setSymbol(zanvik::symbol(5, 1, 1), conf);
  four->showWinEffect();
  five->showWinEffect();
  EXPECT_EQ(calls, std::vector<void*>{four});
}

TEST_F(ContractTest, PaylinePointsSegmentsAndThickness) {
  auto* view = makeMachine(2, 21);
  auto* p = view->payline;
  // Points are indexed by reel, then row. Reel 0 starts at x = 495 and reel 4 at 495 + 940 = 1435;
  // on reel 1, row 2 lies at about 950 - 113.3 - 453.3 = 383.3.
  EXPECT_FLOAT_EQ(p->points[0][0].x, 380 + 115);
  EXPECT_FLOAT_EQ(p->points[4][2].x, 380 + 115 + 4 * 235);
  EXPECT_FLOAT_EQ(p->points[1][2].y, 270 + 680 - 680.0f / 6 - 2 * 680.0f / 3);
  // The cast is unchecked: it holds because machine 2 is a roll-down machine, and it is needed to
  // reach display.
  auto* roll = static_cast<zanvik::CCPaylineRollDown*>(p);
  roll->display(zanvik::wwPayline{{0, 1, 2, 1, 0}, {255, 0, 0}});
  EXPECT_EQ(p->lines->segmentCount(), 4u);
  roll->display(zanvik::wwPayline{{}, {255, 0, 0}});  // an empty line leaves the last one drawn
  EXPECT_EQ(p->lines->segmentCount(), 4u);
  EXPECT_TRUE(log_.lines().empty());
  // Five points normally give four segments. The bad point on reel 1 takes away both segments that
  // touch it, leaving 2-3 and 3-4. Joining reel 0 directly to reel 2 would give three, so the
  // count shows that the gap stays open.
  roll->display(zanvik::wwPayline{{0, 7, 2, 1, 0}, {0, 255, 0}});  // row 7 is outside the reel
  EXPECT_EQ(p->lines->segmentCount(), 2u);
  EXPECT_EQ(log_.lines().size(), 1u);
  Json::Value described;
  p->lines->describe(described);
  EXPECT_FALSE(described.isNull());
}

// Clearing narrows the clipping region to nothing at full height, then widens it from frame to
// frame. The step is measured between two frames, so the test doesn't depend on how wide the first
// one is.
TEST_F(ContractTest, ClearRevealsFortyEightUnitsAFrame) {
  auto* view = makeMachine(2, 22);
  auto* p = view->payline;
  p->clear();
  EXPECT_FLOAT_EQ(p->getClippingRegion().size.width, 0);
  EXPECT_FLOAT_EQ(p->getClippingRegion().size.height, p->screen.height);
  frame();
  const float first = p->getClippingRegion().size.width;
  frame();
  EXPECT_FLOAT_EQ(p->getClippingRegion().size.width - first, 48);
  // 100 steps of 48 make 4800, enough to pass the screen's width, so this checks that the width
  // stops there.
  frames(100);
  EXPECT_FLOAT_EQ(p->getClippingRegion().size.width, p->screen.width);
}

// One item is placed in each thing that clear has to undo: a hidden original in looked, an
// attached copy in copies and a child under effects. Emptying the lists alone isn't enough, since
// the original must reappear and the copy must leave its parent.
TEST_F(ContractTest, LookslineClearShowsLookedAndDropsCopies) {
  auto* view = makeMachine(2, 23);
  auto* l = view->looksline;
  auto* hidden = view->getSymbol({1, 2}, true);
  hidden->setVisible(false);
  l->looked.emplace_back(hidden);
  auto* copy = CCSymbol::create();
  l->addChild(copy);
  l->copies.emplace_back(copy);
  l->effects->addChild(engine::Node::create());
  l->clear();
  EXPECT_TRUE(hidden->isVisible());
  EXPECT_EQ(copy->getParent(), nullptr);
  EXPECT_TRUE(l->looked.empty());
  EXPECT_TRUE(l->copies.empty());
  EXPECT_EQ(l->effects->getChildrenCount(), 0u);
}

// Cells are given as row, then reel. Row 3 and reel 5 are the first values past a window of three
// rows and five reels, and -1 tests the lower bound. For a cell inside a resting window both
// values of the flag give the same view.
TEST_F(ContractTest, GetSymbolByCellPastTheReelYieldsNoView) {
  auto* view = makeMachine(2, 24);
  EXPECT_NE(view->getSymbol({2, 0}, false), nullptr);
  EXPECT_EQ(view->getSymbol({3, 0}, false), nullptr);
  EXPECT_EQ(view->getSymbol({0, 5}, false), nullptr);
  EXPECT_EQ(view->getSymbol({-1, 0}, true), nullptr);
  EXPECT_EQ(view->getSymbol({1, 1}, false), view->getSymbol({1, 1}, true));
}

}  // namespace
}  // namespace mzo::testing
