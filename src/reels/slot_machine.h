#pragma once
// The machine view's base contract: the machine (a layer), its reels (clipping rectangles), the
// symbol views (sprites), the payline overlay and the winning-line overlay. The families in
// roll_down.h and drop_down.h fill in the motion.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/misc_nodes.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "slot/evaluation.h"
#include "slot/model.h"

namespace zanvik {

class CCSymbol;
class CCReel;
class CCPayline;
class CCLooksline;

class CCSymbol : public ::engine::Sprite {
 public:
  static CCSymbol* create();
  bool init() override;
  const char* getKind() const override { return "CCSymbol"; }
  void describe(Json::Value& out) const override;

  virtual void setSymbol(const zanvik::symbol& s, const wwMachineConf& c);
  virtual void normalize();
  virtual void showWinEffect();

  zanvik::symbol symbol;
  wwMachineConf conf;

 protected:
  // Cell height of the reel this view belongs to (reel height / rows).
  float _cell() const;
};

class CCReel : public ::engine::ClippingRectangleNode {
 public:
  const char* getKind() const override { return "CCReel"; }
  bool init() override;

  virtual reel getTar();
  virtual void setTar(const reel& r);
  virtual void _prepare();
  virtual void prepare(const reel& r, const wwMachineConf& c, std::function<void(void*)> cb);
  virtual void spin();
  virtual void normalize();

  // The centre of cell i, counted from the top.
  ::engine::Vec2 usposAt(int i) const;
  float cellHeight() const;
  int getIndex() const { return index; }
  ~CCReel() override;

  reel tar;
  std::vector<CCSymbol*> views;  // top to bottom, each retained
  std::function<void(void*)> callback;
  wwMachineConf conf;
  int index = 0;

 protected:
  // A new symbol view for s, retained by nobody yet (autoreleased).
  CCSymbol* _makeView(const zanvik::symbol& s) const;
  void _pushFront(CCSymbol* view);
  void _pushBack(CCSymbol* view);
  // Takes the view out of `views` (released) and, when asked, out of the scene.
  void _dropView(size_t position, bool remove_from_parent);
  void _clearViews(bool remove_from_parent);
};

class CCPayline : public ::engine::ClippingRectangleNode {
 public:
  static CCPayline* create();
  bool init() override;
  const char* getKind() const override { return "CCPayline"; }

  virtual void display(const wwPayline& line);
  virtual void display(const std::vector<wwPayline>& lines);

  void prepare(const wwMachineConf& c);
  void clear();
  // Draws one line as segments between the cell centres of consecutive reels.
  void _drawLine(const wwPayline& line);

  ::engine::DrawNode* lines = nullptr;
  wwMachineConf conf;
  std::map<int, std::map<int, ::engine::Vec2>> points;
  ::engine::Size reveal;
  ::engine::Size screen;
};

class CCLooksline : public ::engine::Layer {
 public:
  static CCLooksline* create();
  const char* getKind() const override { return "CCLooksline"; }

  virtual void prepare(const wwMachineConf& c, void* m);
  virtual void display(const outcome& o);
  virtual void display(const std::vector<outcome>& os);
  virtual void clear();

  wwMachineConf conf;
  void* machine = nullptr;
  std::vector<::engine::RefPtr<CCSymbol>> looked;
  std::vector<::engine::RefPtr<CCSymbol>> copies;
  ::engine::Layer* effects = nullptr;
};

class CCSlotMachine : public ::engine::Layer {
 public:
  const char* getKind() const override { return "CCSlotMachine"; }

  virtual void prepare(zanvik::engine& e, const wwMachineConf& c);
  virtual int spin(const wwSpinConf& r);
  virtual void stop();
  virtual CCSymbol* getSymbol(const wicombcell& cell, bool by_symbol);
  virtual CCLooksline* getLooksline();
  virtual CCPayline* getPayline();
  virtual void _prepare();
  virtual void _spin();
  virtual void _parserWicombs(const result& r);

  // The reel views from the left (each family also keeps its own typed, retaining list).
  const std::vector<CCReel*>& reelViews() const { return reel_views_; }

  CCPayline* payline = nullptr;
  CCLooksline* looksline = nullptr;
  zanvik::engine* engine = nullptr;
  wwMachineConf conf;
  wwSpinConf request;
  bool spinning = false;

 protected:
  std::vector<CCReel*> reel_views_;
};

}  // namespace zanvik
