#include "data/automation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "data/data_center.h"
#include "data/util.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/scheduler.h"
#include "platform/storage/file_utils.h"

namespace data {
namespace {

// The frame clock as the other threads may read it (the host stamps its orders with the wall
// clock on its own thread): the game thread copies the director's time here every frame.
struct FrameClock {
  std::atomic<double> now{0};
  bool following = false;
};

FrameClock& frameClock() {
  static FrameClock c;
  return c;
}

// The last wall reading of a followed clock, so that a later launch can go on from it: stamps
// written in game time lie ahead of the device's clock.
std::string readingPath() { return engine::FileUtils::shared().getWritablePath() + "frame_clock"; }

int64_t savedReading() {
  std::ifstream in(readingPath());
  long long value = 0;
  if (!(in >> value)) return 0;
  return value;
}

Json::Value clockAnswer() {
  Json::Value r(Json::objectValue);
  const int64_t wall = UtilData::getREALTIME1();
  r["follow"] = frameClock().following ? "frames" : "system";
  r["wall"] = Json::Int64(wall);
  r["monotonic"] = UtilData::getMONOTIME();
  if (frameClock().following) {
    std::ofstream out(readingPath(), std::ios::trunc);
    out << wall << "\n";
    if (!out) engine::log("clock: %s could not be written", readingPath().c_str());
  }
  return r;
}

}  // namespace

Json::Value clockCommand(const Json::Value& command) {
  const Json::Value& follow = command["follow"];
  if (follow.isNull()) return clockAnswer();
  if (!follow.isString() || (follow.asString() != "frames" && follow.asString() != "system")) {
    Json::Value v(Json::objectValue);
    v["ok"] = false;
    v["error"] = "\"follow\" must be \"frames\" or \"system\"";
    return v;
  }
  FrameClock& clock = frameClock();
  engine::Director* director = engine::Director::getInstance();
  engine::Scheduler* scheduler = director->getScheduler();
  if (follow.asString() == "system") {
    if (clock.following) scheduler->unscheduleUpdate(&clock);
    clock.following = false;
    UtilData::setClocks(nullptr, nullptr);
    return clockAnswer();
  }
  if (!clock.following) {
    int64_t wall = UtilData::getREALTIME1();
    if (command["resume"].isBool() && command["resume"].asBool()) wall = std::max(wall, savedReading());
    const int32_t monotonic = UtilData::getMONOTIME();
    const double start = director->getTotalTime();
    clock.now.store(start);
    scheduler->scheduleUpdate(&clock, -1000, false, [director, &clock](float) { clock.now.store(director->getTotalTime()); });
    auto passed = [&clock, start] { return static_cast<int64_t>(std::floor(clock.now.load() - start)); };
    UtilData::setClocks([wall, passed] { return wall + passed(); },
                        [monotonic, passed] { return static_cast<int32_t>(monotonic + passed()); });
    clock.following = true;
  }
  return clockAnswer();
}

Json::Value ledgerCommand(const Json::Value& command) {
  DataCenter* ledger = DataCenter::sharedCenter();
  // What the loading scene falls back to without a cloud record: the balances of the settings.
  if (command["load"].isBool() && command["load"].asBool()) ledger->readEx(Json::Value());
  Json::Value r(Json::objectValue);
  r["chips"] = Json::Int64(ledger->chips);
  r["gems"] = Json::Int64(ledger->gems);
  r["xp"] = Json::Int64(ledger->xp);
  r["level"] = ledger->getLevel();
  r["loaded"] = ledger->isLoaded();
  return r;
}

void registerAutomation() {
  // The ledger and its "buy" pre-callback exist from launch, before any host reply can arrive.
  DataCenter::sharedCenter();
  engine::registerAutomationCommand("ledger", &ledgerCommand);
  engine::registerAutomationCommand("clock", &clockCommand);
}

}  // namespace data
