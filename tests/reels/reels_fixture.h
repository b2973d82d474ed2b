/*
 * Builds a slot machine view without a window and records what it does, so that tests can compare
 * it with the engine frame by frame. makeMachine seeds the random stream, fills and wires conf_,
 * registers pictures and prepares the view. A test then spins it and steps frames, while the
 * callbacks append to events_, sounds_ and results_. These lists are not cleared by makeMachine,
 * so a test that builds several machines has to do that itself.
 */
#pragma once
// A headless engine with a prepared machine view, its pictures registered at cell size, and a
// log of every callback and sound with its frame number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/texture.h"
#include "reels/draws.h"
#include "reels/drop_down.h"
#include "reels/machine_looks.h"
#include "reels/roll_down.h"
#include "slot/machines.h"
#include "support/engine_fixture.h"

namespace mzo::testing {

// value carries the step for round_over and stays 0 for sounds and spin_over; tests may log their
// own kinds with it.
struct Event {
  uint64_t frame;
  std::string what;
  int value = 0;
};

class ReelsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    reels::forgetLoggedLines();
    reels::setSoundObserver([this](const std::string& name) { sounds_.push_back({now(), name}); });
  }
  void TearDown() override {
    // The observer captures this fixture, so it is removed before the fixture goes away.
    reels::setSoundObserver({});
    machine_ = nullptr;
    EngineTest::TearDown();
  }

  static uint64_t now() { return director()->getTotalFrames(); }

  // Frames named in conf.pictures, each one cell tall.
  static void registerPictures(const zanvik::wwMachineConf& conf) {
    // For example, 680 over 3 rows gives cells about 226.67 tall.
    const float cell = conf.reel_size.height / static_cast<float>(conf.rows);
    for (const auto& [code, name] : conf.pictures) {
      if (engine::SpriteFrameCache::shared().getSpriteFrameByName(name)) continue;
      picture("tex_" + name, conf.reel_size.width, cell);
      engine::SpriteFrameCache::shared().registerFrame(name, "tex_" + name, {0, 0, conf.reel_size.width, cell});
    }
  }

  // Machine gameId on a fresh engine seeded with `seed`; the view's callbacks record events.
  template <class View = zanvik::CCSlotMachine>
  View* makeMachine(int gameId, long seed, const std::string& variant = "",
                    const std::function<void(zanvik::wwMachineConf&)>& adjust = {}) {
    // Seeding comes first because engine set-up and the view's preparation both draw from this
    // stream. Another draw in between would shift every later result.
    srand48(seed);
    engine_ = zanvik::engine{};
    zanvik::prepare_machine(engine_, gameId);
    conf_ = zanvik::wwMachineConf{};
    reels::fillMachineConf(gameId, conf_);
    wire(conf_);
    // Runs after wire so a test can replace callbacks, and before registerPictures so changed
    // picture names are registered too.
    if (adjust) adjust(conf_);
    registerPictures(conf_);
    auto* scene = runScene();  // drains the pool: views are made after it
    return prepareView<View>(scene, reels::createMachineView(gameId, variant));
  }

  template <class View = zanvik::CCSlotMachine>
  View* prepareView(engine::Scene* scene, zanvik::CCSlotMachine* view) {
    view->prepare(engine_, conf_);
    scene->addChild(view);
    machine_ = view;
    frame();
    // Null when the view is not of the requested class.
    return dynamic_cast<View*>(view);
  }

  void wire(zanvik::wwMachineConf& conf) {
    conf.on_spin_over = [this](const zanvik::wwResultConf& r) {
      events_.push_back({now(), "spin_over"});
      results_.push_back(r);
    };
    conf.on_round_over = [this](int step, const zanvik::result&) {
      // Logged before the hook runs, so onRound already sees its own round counted.
      events_.push_back({now(), "round_over", step});
      if (onRound) onRound(step);
    };
  }

  static zanvik::wwSpinConf request(int64_t bet, int type = 1, bool specials = false, std::vector<std::string> forced = {}) {
    zanvik::wwSpinConf r;
    r.request.bet = bet;
    r.request.spin_type = type;
    r.request.with_specials = specials;
    r.request.forced = forced;
    // Copied last, so the engine receives the same bet, type and forced reels as the request.
    r.engine_conf = r.request;
    return r;
  }

  // Frames until the spin reports its end (at most `limit` seconds).
  bool runUntilSpinOver(double limit = 60) {
    // Compares with the count at entry, so results of earlier spins do not end the wait.
    const size_t before = results_.size();
    for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
      frame();
      if (results_.size() > before) return true;
    }
    return false;
  }

  // Reads the views on show, while the overload below reads the engine's reel; equal lists mean
  // the right window is displayed.
  std::vector<int> codesOf(const zanvik::CCReel* reel) const {
    std::vector<int> codes;
    for (auto* v : reel->views) codes.push_back(v->symbol.code);
    return codes;
  }
  static std::vector<int> codesOf(const zanvik::reel& r) {
    std::vector<int> codes;
    for (const auto& s : r.symbols) codes.push_back(s.code);
    return codes;
  }
  int countEvents(const std::string& what) const {
    int n = 0;
    for (const auto& e : events_) n += e.what == what;
    return n;
  }
  std::vector<Event> soundsNamed(const std::string& name) const {
    std::vector<Event> out;
    for (const auto& s : sounds_)
      if (s.what == name) out.push_back(s);
    return out;
  }

  zanvik::engine engine_;
  zanvik::wwMachineConf conf_;
  zanvik::CCSlotMachine* machine_ = nullptr;
  std::vector<Event> events_;
  std::vector<Event> sounds_;
  std::vector<zanvik::wwResultConf> results_;
  std::function<void(int)> onRound;
};

}  // namespace mzo::testing
