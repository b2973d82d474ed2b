#pragma once
// On-screen countdowns that survive restarts: the start second of the period is stored under
// a settings key and each check recomputes what is left from the wall clock (Util's clock,
// which tests replace with Util::setClocks).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/node.h"

namespace engine {
class Label;
class ProgressTimer;
}  // namespace engine

struct wwFTConf {
  std::string font;        // bitmap font of the label; empty: system font "Arial" 30
  std::string barPicture;  // picture (or sheet frame) of the bar
  std::string key;         // settings key holding the period's start second
  float hours = 0;         // period of CCFiniteTimer
  int64_t seconds = 0;     // period of CCFiniteTimerMS
  bool fromSheet = false;
  bool withBar = true;
  std::function<void(int)> onStop;
  std::function<void(int64_t)> formatter;  // replaces the built-in label text
};

class CCFiniteTimer : public engine::Node {
 public:
  static CCFiniteTimer* create();
  const char* getKind() const override { return "CCFiniteTimer"; }

  virtual void prepare(const wwFTConf& conf);
  virtual void check(float dt);
  // Begins a new period now.
  virtual void consume();
  // As consume, without flushing the store: the caller's next flush makes the period durable
  // together with what it pays for.
  void stamp();
  virtual void start();
  virtual void stop();
  // 1 running (bar empty, label shown); anything else over (bar full, label hidden).
  virtual void change2Status(int status);
  virtual engine::ProgressTimer* getProgressTimer();
  virtual engine::Label* getTimerLabel();
  virtual int64_t _read();
  virtual void _save(int64_t seconds);
  virtual void updateLabel(int64_t seconds);

  // "HH:MM:SS", each part at least two digits.
  static std::string formatHMS(int64_t seconds);
  float getPeriodSeconds() const { return period_; }
  const wwFTConf& getConf() const { return conf_; }

 protected:
  // Steps 1-3 of a check: false when no period runs or it is over; else the seconds left.
  bool progress(int64_t& remaining);
  void buildBar();

  wwFTConf conf_;
  engine::ProgressTimer* bar_ = nullptr;  // child
  engine::Label* label_ = nullptr;        // child
  float period_ = 0;
};

class CCFiniteTimerMS : public CCFiniteTimer {
 public:
  static CCFiniteTimerMS* create();
  const char* getKind() const override { return "CCFiniteTimerMS"; }

  void prepare(const wwFTConf& conf) override;
  void check(float dt) override;
  void stop() override;
  void change2Status(int status) override;
  virtual void checkMS(float dt);
  int getTenths() const { return tenths_; }

 private:
  int tenths_ = 0;
};
