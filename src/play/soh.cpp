/*
 * Turns a finished spin into a sorted list of timed jobs and delivers each one as a custom event.
 * CCSOH::handle counts the jobs and passes the spin to SpinOverHandler, which schedules them as
 * delayed actions on the game node. Each action dispatches an SOHEvent, which the listener hands
 * back to CCSOH, where the pending count drops and the scene's callback runs. The handler and
 * listener exist only from onEnter to onExit, so a spin handled outside that span is ignored.
 */
#include "play/soh.h"

#include <algorithm>

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/log.h"

const char* const SOHEvent::EVENT_NAME = "__spin__over__handler";
// The listener registers under the same string that SOHEvent passes as its event name; if the two
// differed, the events would not reach it.
const std::string SOHEventListenr::LISTENER_ID = SOHEvent::EVENT_NAME;

// The user data is a bare pointer to the event itself, so it is good only as long as the event
// lives. The string argument is ignored, since the name comes from the code.
SOHEvent::SOHEvent(EventCode code_, const std::string&) : engine::EventCustom(EVENT_NAME), code(code_), name(nameOf(code_)) {
  setUserData(this);
}

std::string SOHEvent::nameOf(int code) {
  switch (code) {
    case SHOW_FIVEAKIND: return "SHOW_FIVEAKIND";
    case SHOW_MEAGAWIN: return "SHOW_MEAGAWIN";
    case SHOW_FREESPIN: return "SHOW_FREESPIN";
    case SHOW_LEVELUP: return "SHOW_LEVELUP";
    case SHOW_BONUSGAME: return "SHOW_BONUSGAME";
    case SHOW_JACKPOT: return "SHOW_JACKPOT";
    case SPIN_AUTO: return "SPIN_AUTO";
    case SPIN_FS: return "SPIN_FS";
    case STOP_AUTOSPIN: return "STOP_AUTOSPIN";
    case STOP_FREESPIN: return "STOP_FREESPIN";
    case STOP_NORMALSPIN: return "STOP_NORMALSPIN";
    case SHOW_CAN_REPLACE_DIALOG: return "SHOW_CAN_REPLACE_DIALOG";
    case SOH_OVER: return "SOH_OVER";
    default: return "unknown event";
  }
}

// ---- SpinOverHandler ------------------------------------------------------------------

SpinOverHandler* SpinOverHandler::create() { return engine::createAutoreleased<SpinOverHandler>(); }

// The first number is the sort priority, lower going first, and the second is how many seconds the
// jobs after this one are held back.
wwSOHJob SpinOverHandler::jobOf(SOHEvent::EventCode code) {
  switch (code) {
    case SOHEvent::SHOW_FIVEAKIND: return {1, 4.0f, code};
    case SOHEvent::SHOW_MEAGAWIN: return {2, 5.0f, code};
    case SOHEvent::SHOW_FREESPIN: return {3, 3.0f, code};
    case SOHEvent::SHOW_LEVELUP: return {10, 3.0f, code};
    case SOHEvent::SHOW_TASKOVER: return {10, 3.0f, code};
    case SOHEvent::SHOW_BONUSGAME: return {10, 0.0f, code};
    case SOHEvent::SHOW_JACKPOT: return {9, 0.0f, code};
    case SOHEvent::SPIN_AUTO: return {10, 1.0f, code};
    case SOHEvent::SPIN_FS: return {10, 5.0f, code};
    case SOHEvent::STOP_AUTOSPIN: return {0, 0.0f, code};
    case SOHEvent::STOP_FREESPIN: return {0, 6.0f, code};
    case SOHEvent::STOP_NORMALSPIN: return {0, 0.0f, code};
    case SOHEvent::EVENT_12: return {9, 3.0f, code};
    case SOHEvent::SHOW_CAN_REPLACE_DIALOG: return {10, 0.0f, code};
    default: return {10, 0.0f, code};
  }
}

std::vector<wwSOHJob> SpinOverHandler::jobsFor(const zanvik::wwResultConf& result, const wwSOHConf& conf) {
  std::vector<wwSOHJob> jobs;
  auto add = [&jobs](SOHEvent::EventCode code) { jobs.push_back(jobOf(code)); };
  const int type = result.engine_conf.spin_type;
  const bool freeSpinsBegin = conf.freeSpinsLeft == conf.freeSpinsAwarded;

  if (type == 1) add(SOHEvent::STOP_NORMALSPIN);
  // Spin type 3 is a free spin; its stop event is added once none are left, and its 6 seconds push
  // back whatever follows.
  if (type == 3 && conf.freeSpinsLeft == 0) add(SOHEvent::STOP_FREESPIN);
  if (conf.bonus) add(SOHEvent::SHOW_BONUSGAME);
  if (conf.event12) add(SOHEvent::EVENT_12);
  if (conf.jackpot) add(SOHEvent::SHOW_JACKPOT);
  if (conf.canReplaceDialog) add(SOHEvent::SHOW_CAN_REPLACE_DIALOG);
  if (freeSpinsBegin) add(SOHEvent::SHOW_FREESPIN);
  if (conf.freeSpinsLeft != 0) add(SOHEvent::SPIN_FS);
  bool announce = true;
  if (type == 2) {
    // A mega win or five of a kind is not tested here, so neither ends an auto run by itself.
    if (conf.levelUp || conf.taskOver || conf.stopAuto || conf.bonus || conf.event12 || conf.jackpot ||
        conf.canReplaceDialog || freeSpinsBegin) {
      add(SOHEvent::STOP_AUTOSPIN);
    } else {
      add(SOHEvent::SPIN_AUTO);
      announce = false;
    }
  }
  if (announce) {
    // Level-up and task-over events are left out while free spins remain.
    if (conf.levelUp && conf.freeSpinsLeft == 0) add(SOHEvent::SHOW_LEVELUP);
    if (conf.taskOver && conf.freeSpinsLeft == 0) add(SOHEvent::SHOW_TASKOVER);
  }
  if (conf.megaWin) add(SOHEvent::SHOW_MEAGAWIN);
  bool five = false;
  // Family 2 resolves a spin in several steps, so a five of a kind in any step counts; other
  // families have just the one spin_result to look at.
  if (result.engine_conf.family == 2) {
    five = std::any_of(result.steps.begin(), result.steps.end(), [](const zanvik::result& r) { return r.five_of_kind; });
  } else {
    five = result.spin_result.five_of_kind;
  }
  if (five) add(SOHEvent::SHOW_FIVEAKIND);

  // The sort must be stable, because jobs of equal priority run in the order they were added
  // above: EVENT_12 before SHOW_JACKPOT (both 9), SHOW_LEVELUP before SHOW_TASKOVER (both 10).
  std::stable_sort(jobs.begin(), jobs.end(), [](const wwSOHJob& a, const wwSOHJob& b) { return a.priority < b.priority; });
  return jobs;
}

// The longer wait applies only when the next auto or free spin is the sole job and the spin has
// won; with a second job in the list the start is 0.5 again.
float SpinOverHandler::startDelayFor(const std::vector<wwSOHJob>& jobs, const wwSOHConf& conf) {
  if (jobs.size() == 1 && conf.hasWin && (jobs[0].code == SOHEvent::SPIN_AUTO || jobs[0].code == SOHEvent::SPIN_FS)) {
    return 3.0f;
  }
  return 0.5f;
}

void SpinOverHandler::handle(zanvik::wwResultConf result, wwSOHConf conf) {
  if (!conf.game) {
    engine::log("spin-over: no scene to run the events on; %s", "nothing scheduled");
    return;
  }
  std::vector<wwSOHJob> jobs = jobsFor(result, conf);
  float t = startDelayFor(jobs, conf);
  // The sequences all start now, each with its own total wait. For a normal spin that awards ten
  // free spins and nothing else, STOP_NORMALSPIN and SHOW_FREESPIN fire at 0.5 s and SPIN_FS at
  // 3.5 s, after the 3 seconds of SHOW_FREESPIN. The delay of the last job holds back nothing.
  for (const wwSOHJob& job : jobs) {
    const SOHEvent::EventCode code = job.code;
    auto fire = engine::CallFunc::create([code] {
      // The event lives on the stack for this one dispatch, so a listener must copy what it needs
      // and not keep the pointer.
      SOHEvent event(code, "");
      engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    });
    conf.game->runAction(engine::Sequence::create({engine::DelayTime::create(t), fire}));
    t += job.delay;
  }
}

// ---- SOHEventListenr ------------------------------------------------------------------

SOHEventListenr* SOHEventListenr::create(SpinOverHandler* handler, Callback callback) {
  auto* listener = new (std::nothrow) SOHEventListenr();
  if (listener && listener->init(handler, std::move(callback))) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

// The handler is stored without a retain, so its owner must keep it alive; CCSOH does so with its
// own reference. The cast drops events of another type sent under the same name.
bool SOHEventListenr::init(const SpinOverHandler* handler, Callback callback) {
  handler_ = handler;
  callback_ = std::move(callback);
  return engine::EventListenerCustom::init(LISTENER_ID, [this](engine::EventCustom* event) {
    auto* soh = dynamic_cast<SOHEvent*>(event);
    if (soh && callback_) callback_(soh);
  });
}

bool SOHEventListenr::checkAvailable() const {
  return !getEventName().empty() && handler_ != nullptr && static_cast<bool>(callback_);
}

engine::EventListener* SOHEventListenr::clone() const {
  auto* copy = new (std::nothrow) SOHEventListenr();
  // Running init again gives the copy a lambda bound to itself; a copied lambda would still point
  // at the original listener.
  if (copy && copy->init(handler_, callback_)) {
    copy->autorelease();
    return copy;
  }
  delete copy;
  return nullptr;
}

// ---- CCSOH ----------------------------------------------------------------------------

CCSOH* CCSOH::create(Callback callback) { return engine::createAutoreleased<CCSOH>(std::move(callback)); }

bool CCSOH::init(Callback callback) {
  if (!engine::Node::init()) return false;
  callback_ = std::move(callback);
  return true;
}

// Covers a node destroyed without a prior onExit; onExit nulls both pointers, so nothing is
// released twice.
CCSOH::~CCSOH() {
  if (listener_) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
    listener_->release();
  }
  if (handler_) handler_->release();
}

void CCSOH::onEnter() {
  engine::Node::onEnter();
  if (handler_) return;
  handler_ = SpinOverHandler::create();
  // create() returns an autoreleased object, so this retain keeps it beyond the current pool;
  // onExit or the destructor gives it back.
  handler_->retain();
  listener_ = SOHEventListenr::create(handler_, [this](SOHEvent* e) {
    // The listener hears every SOHEvent dispatched under the name, including ones handle() did not
    // count, so the count is kept from going below zero.
    if (pending_ > 0) --pending_;
    if (callback_) callback_(e);
  });
  if (listener_) {
    listener_->retain();
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener_, 1);
  }
}

void CCSOH::onExit() {
  if (listener_) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
    listener_->release();
    listener_ = nullptr;
  }
  if (handler_) {
    handler_->release();
    handler_ = nullptr;
  }
  engine::Node::onExit();
}

void CCSOH::handle(zanvik::wwResultConf result, wwSOHConf conf) {
  if (!handler_) {
    engine::log("spin-over: handle called outside the scene (no handler); %s", "ignored");
    return;
  }
  // The count must be taken before result is moved into the handler. It calls the same jobsFor as
  // the handler, so both see the same list, and it is skipped without a game because nothing is
  // scheduled then.
  if (conf.game) pending_ += static_cast<int>(SpinOverHandler::jobsFor(result, conf).size());
  handler_->handle(std::move(result), conf);
}
