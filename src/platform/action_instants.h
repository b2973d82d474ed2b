/*
 * Declares the actions whose whole effect happens in one execute() call. They have zero duration,
 * so in a Sequence they take effect between their neighbours without delaying the later parts.
 * Those with parameters keep them as members and pass them to create() in clone().
 */
#pragma once
// Actions that complete at the action step they start in: calls, visibility, removal, place, flips.
#include <functional>

#include "platform/action.h"
#include "platform/geometry.h"

namespace engine {

// Calls a function at its place in a timeline, for example after a move in a Sequence.
class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(std::function<void()> fn);
  bool init(std::function<void()> fn);
  Action* clone() const override;

 protected:
  void execute() override;

 private:
  // Holds its captures for as long as the action lives; a captured raw pointer must stay valid
  // until the call.
  std::function<void()> fn_;
};

// Like CallFunc, handing the callback the node that runs it.
class CallFuncN : public ActionInstant {
 public:
  static CallFuncN* create(std::function<void(Node*)> fn);
  bool init(std::function<void(Node*)> fn);
  Action* clone() const override;

 protected:
  void execute() override;

 private:
  std::function<void(Node*)> fn_;
};

class Show : public ActionInstant {
 public:
  static Show* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

class ToggleVisibility : public ActionInstant {
 public:
  static ToggleVisibility* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

// Removal with cleanup can end the very timeline it is part of, so it belongs last in a Sequence;
// parts after it would not run.
class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool cleanup = true);
  bool init(bool cleanup) { cleanup_ = cleanup; return true; }
  Action* clone() const override { return create(cleanup_); }

 protected:
  void execute() override;

 private:
  bool cleanup_ = true;
};

// Jumps to a position without travel; a MoveBy after it in a Sequence starts from there.
class Place : public ActionInstant {
 public:
  static Place* create(Vec2 position);
  bool init(Vec2 position) { position_ = position; return true; }
  Action* clone() const override { return create(position_); }

 protected:
  void execute() override;

 private:
  Vec2 position_;
};

// Mirrors a sprite horizontally (vertically); on other nodes it does nothing.
class FlipX : public ActionInstant {
 public:
  static FlipX* create(bool flipped);
  bool init(bool flipped) { flipped_ = flipped; return true; }
  Action* clone() const override { return create(flipped_); }

 protected:
  void execute() override;

 private:
  bool flipped_ = false;
};

class FlipY : public ActionInstant {
 public:
  static FlipY* create(bool flipped);
  bool init(bool flipped) { flipped_ = flipped; return true; }
  Action* clone() const override { return create(flipped_); }

 protected:
  void execute() override;

 private:
  bool flipped_ = false;
};

}  // namespace engine
