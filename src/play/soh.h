#pragma once
// The spin-over pipeline: from one spin's result and flags, the follow-up events in their fixed
// order and spacing, dispatched as custom events on the play scene's timeline.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/event_dispatcher.h"
#include "platform/node.h"
#include "slot/evaluation.h"

class SOHEvent : public engine::EventCustom {
 public:
  enum EventCode {
    SHOW_FIVEAKIND = 0,
    SHOW_MEAGAWIN = 1,
    SHOW_FREESPIN = 2,
    SHOW_LEVELUP = 3,
    SHOW_TASKOVER = 4,  // the mission is complete; it has no name of its own
    SHOW_BONUSGAME = 5,
    SHOW_JACKPOT = 6,
    SPIN_AUTO = 7,
    SPIN_FS = 8,
    STOP_AUTOSPIN = 9,
    STOP_FREESPIN = 10,
    STOP_NORMALSPIN = 11,
    EVENT_12 = 12,
    SHOW_CAN_REPLACE_DIALOG = 13,
    SOH_OVER = 14,
  };
  static const char* const EVENT_NAME;

  // The argument is not used.
  SOHEvent(EventCode code, const std::string& unused = {});
  EventCode code;
  std::string name;

  // "unknown event" for codes without a name.
  static std::string nameOf(int code);
};

struct wwSOHJob {
  int32_t priority = 0;
  float delay = 0;
  SOHEvent::EventCode code = SOHEvent::SOH_OVER;
};

struct wwSOHConf {
  engine::Node* game = nullptr;  // the node the timeline runs on (not retained)
  bool levelUp = false;
  bool taskOver = false;
  bool stopAuto = false;
  bool megaWin = false;
  bool hasWin = false;
  bool bonus = false;
  bool event12 = false;
  bool jackpot = false;
  bool canReplaceDialog = false;
  int32_t freeSpinsLeft = 0;
  int32_t freeSpinsAwarded = 10;
};

class SpinOverHandler : public engine::Ref {
 public:
  static SpinOverHandler* create();
  bool init() { return true; }

  // Schedules the events of one spin on conf.game.
  void handle(zanvik::wwResultConf result, wwSOHConf conf);

  // The jobs of one spin, sorted, and the start delay (what handle schedules).
  static std::vector<wwSOHJob> jobsFor(const zanvik::wwResultConf& result, const wwSOHConf& conf);
  static float startDelayFor(const std::vector<wwSOHJob>& jobs, const wwSOHConf& conf);
  // The fixed priority and delay of a code.
  static wwSOHJob jobOf(SOHEvent::EventCode code);
};

class SOHEventListenr : public engine::EventListenerCustom {
 public:
  using Callback = std::function<void(SOHEvent*)>;
  static const std::string LISTENER_ID;

  static SOHEventListenr* create(SpinOverHandler* handler, Callback callback);
  bool init(const SpinOverHandler* handler, Callback callback);
  bool checkAvailable() const;
  engine::EventListener* clone() const override;

  const SpinOverHandler* getHandler() const { return handler_; }

 private:
  const SpinOverHandler* handler_ = nullptr;  // not owned
  Callback callback_;
};

class CCSOH : public engine::Node {
 public:
  using Callback = SOHEventListenr::Callback;
  static CCSOH* create(Callback callback);
  bool init(Callback callback);
  ~CCSOH() override;
  const char* getKind() const override { return "CCSOH"; }

  void onEnter() override;
  void onExit() override;
  // Forwards to the handler; outside enter … exit there is none (logged, nothing happens).
  void handle(zanvik::wwResultConf result, wwSOHConf conf);

  SpinOverHandler* getHandler() const { return handler_; }
  SOHEventListenr* getListener() const { return listener_; }
  // Events scheduled by handle and not yet delivered (the automation's "wait").
  int getPending() const { return pending_; }

 private:
  Callback callback_;
  int pending_ = 0;
  SpinOverHandler* handler_ = nullptr;   // retained while in the scene
  SOHEventListenr* listener_ = nullptr;  // retained while registered
};
