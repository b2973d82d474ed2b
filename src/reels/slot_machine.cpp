/*
 * Holds what the machine families share: symbol views, reels that own a top-to-bottom list of
 * them, two overlays for winning lines, and the machine that ties them together. prepare passes a
 * copy of the configuration down to the reels and overlays, so it has to be complete before they
 * are built. spin guards against a second start, clears the overlays and leaves the motion to the
 * family's _spin, which also has to see that spinning is reset. After a spin, getSymbol turns
 * result cells back into views for the effects.
 */
#include "reels/slot_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include <json/value.h>

#include "platform/director.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "reels/draws.h"

namespace zanvik {

using ::engine::Vec2;

namespace {

// Two numbers separated by ",", nothing else: the anchor form the pictures table uses.
bool parseAnchor(const std::string& text, Vec2& out) {
  // Exactly one comma is allowed and both pieces must be numbers, with blanks permitted after
  // them. "0.5,0.3" passes; "0.5", "1,2,3" and "0.5,0.3x" fail and leave out as it was.
  auto comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  auto number = [](const std::string& piece) {
    const char* begin = piece.c_str();
    char* end = nullptr;
    std::strtof(begin, &end);
    // strtof did not move, so the piece is empty or does not start with a number.
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
  };
  if (!number(text.substr(0, comma)) || !number(text.substr(comma + 1))) return false;
  auto values = utils2::str_2_vfloat(text, ",");
  if (values.size() < 2) return false;
  out = Vec2(values[0], values[1]);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CCSymbol

CCSymbol* CCSymbol::create() { return ::engine::createAutoreleased<CCSymbol>(); }

bool CCSymbol::init() {
  if (!Sprite::init()) return false;
  // -1 marks a view that has not been given a symbol yet.
  symbol.code = symbol.type = symbol.pc = symbol.row = symbol.col = -1;
  return true;
}

void CCSymbol::describe(Json::Value& out) const {
  Sprite::describe(out);
  out["code"] = symbol.code;
}

float CCSymbol::_cell() const { return conf.rows > 0 ? conf.reel_size.height / static_cast<float>(conf.rows) : 0.0f; }

// Sizes the view to the cells its symbol covers and gives it its picture and anchor. With a reel
// height of 480, 3 rows and pc 2, it is 320 high. A missing picture or a malformed anchor is
// logged and the view is still usable.
void CCSymbol::setSymbol(const zanvik::symbol& s, const wwMachineConf& c) {
  symbol = s;
  conf = c;
  setContentSize({conf.reel_size.width, _cell() * static_cast<float>(symbol.pc)});
  setAnchorPoint({0.5f, 0.5f});
  if (conf.debug) {
    const auto size = getContentSize();
    if (conf.debug_symbol_rect) {
      auto* rect = ::engine::DrawNode::create();
      ::engine::Color4F colour;
      if (auto it = conf.payline_colors.find(symbol.code); it != conf.payline_colors.end())
        colour = {it->second.r / 255.0f, it->second.g / 255.0f, it->second.b / 255.0f, 1.0f};
      rect->drawSolidRect({0, 0}, {size.width, size.height}, colour);
      addChild(rect);
    }
    if (conf.debug_symbol_code) {
      auto* label = ::engine::Label::createWithTTF(std::to_string(symbol.code), "arial.ttf", 60);
      if (label) {
        label->setColor(::engine::Color3B::black());
        label->setPosition(size.width / 2, size.height / 2);
        addChild(label);
      }
    }
    // Debug views show the rectangle and code in place of the picture, so the sprite frame and
    // anchor are skipped.
    return;
  }
  auto picture = conf.pictures.find(symbol.code);
  if (picture == conf.pictures.end() || picture->second.empty()) {
    reels::logOnce("CCSymbol: no picture for symbol code " + std::to_string(symbol.code));
  } else if (!::engine::SpriteFrameCache::shared().getSpriteFrameByName(picture->second)) {
    reels::logOnce("CCSymbol: no sprite frame \"" + picture->second + "\" for symbol code " + std::to_string(symbol.code));
  } else {
    setSpriteFrame(picture->second);
  }
  // Replaces the centre anchor set above, which remains when the table has no entry or an empty
  // one.
  if (auto anchor = conf.anchors.find(symbol.code); anchor != conf.anchors.end() && !anchor->second.empty()) {
    Vec2 point;
    if (parseAnchor(anchor->second, point)) {
      setAnchorPoint(point);
    } else {
      reels::logOnce("CCSymbol: anchor \"" + anchor->second + "\" of symbol code " + std::to_string(symbol.code) +
                     " is not two numbers; the centre is kept");
    }
  }
}

// Undoes what an effect leaves behind: running actions, scale, hiding and added children. In debug
// mode the children stay, because the rectangle and the code label are children themselves.
void CCSymbol::normalize() {
  stopAllActions();
  setScale(1.0f);
  setVisible(true);
  if (!conf.debug) removeAllChildren();
}

void CCSymbol::showWinEffect() {
  auto it = conf.symbol_callbacks.find(symbol.code);
  if (it != conf.symbol_callbacks.end() && it->second) it->second(this);
}

// ---------------------------------------------------------------------------------------------
// CCReel

bool CCReel::init() { return ClippingRectangleNode::init(::engine::Rect()); }

CCReel::~CCReel() {
  // Gives back the retain that _pushFront and _pushBack took for each view still listed.
  for (auto* view : views) view->release();
}

reel CCReel::getTar() { return tar; }
void CCReel::setTar(const reel& r) { tar = r; }
void CCReel::_prepare() {}
void CCReel::spin() {}

float CCReel::cellHeight() const { return conf.rows > 0 ? conf.reel_size.height / static_cast<float>(conf.rows) : 0.0f; }

// Centre of row i, counted from the top, while y grows upwards. With height 480 and 3 rows, rows
// 0, 1 and 2 lie at 400, 240 and 80.
Vec2 CCReel::usposAt(int i) const {
  const float cell = cellHeight();
  return {conf.reel_size.width / 2, conf.reel_size.height - cell / 2 - cell * static_cast<float>(i)};
}

CCSymbol* CCReel::_makeView(const zanvik::symbol& s) const {
  auto* view = CCSymbol::create();
  view->setSymbol(s, conf);
  return view;
}

void CCReel::_pushFront(CCSymbol* view) {
  view->retain();
  views.insert(views.begin(), view);
}

void CCReel::_pushBack(CCSymbol* view) {
  view->retain();
  views.push_back(view);
}

// Takes a view out of the list and gives back the reel's retain. A position past the end is
// ignored.
void CCReel::_dropView(size_t position, bool remove_from_parent) {
  if (position >= views.size()) return;
  CCSymbol* view = views[position];
  views.erase(views.begin() + static_cast<std::ptrdiff_t>(position));
  // The reel's own retain keeps the view alive while the parent lets go of it, so release has to
  // come last.
  if (remove_from_parent) view->removeFromParent();
  view->release();
}

void CCReel::_clearViews(bool remove_from_parent) {
  while (!views.empty()) _dropView(views.size() - 1, remove_from_parent);
}

// Sets the reel up at rest with the symbols of r, top first. Views from an earlier prepare are
// dropped before the new ones are made.
void CCReel::prepare(const reel& r, const wwMachineConf& c, std::function<void(void*)> cb) {
  conf = c;
  callback = std::move(cb);
  index = r.index;
  _prepare();
  const auto size = conf.reel_size;
  setContentSize({size.width, size.height});
  setClippingRegion({0, 0, size.width, size.height});
  if (conf.debug && conf.debug_reel_rect) {
    auto* rect = ::engine::DrawNode::create();
    rect->drawSolidRect({0, 0}, {size.width, size.height}, ::engine::Color4F{1, 1, 1, 1});
    addChild(rect);
  }
  _clearViews(true);
  const float cell = cellHeight();
  // Counts cells, not symbols, so tall symbols push the next ones down. With height 300, cell 100
  // and symbols of 1 and 2 cells, the centres are 250 and 100.
  int above = 0;
  for (const auto& s : r.symbols) {
    auto* view = _makeView(s);
    view->setPosition(size.width / 2, size.height - cell * static_cast<float>(above) - cell * static_cast<float>(s.pc) / 2);
    addChild(view);
    _pushBack(view);
    above += s.pc;
  }
}

void CCReel::normalize() {
  for (auto* view : views) view->normalize();
}

// ---------------------------------------------------------------------------------------------
// CCPayline

CCPayline* CCPayline::create() { return ::engine::createAutoreleased<CCPayline>(); }

bool CCPayline::init() {
  if (!ClippingRectangleNode::init(::engine::Rect())) return false;
  lines = ::engine::DrawNode::create();
  lines->setBlendFunc(::engine::BlendFunc::alphaNonPremultiplied());
  lines->setPosition(0, 0);
  addChild(lines);
  screen = ::engine::Director::getInstance()->getVisibleSize();
  setClippingEnabled(true);
  return true;
}

void CCPayline::display(const wwPayline&) {}
void CCPayline::display(const std::vector<wwPayline>&) {}

// Works out the centre of each cell in the machine's coordinates, by reel and then row. With x
// 100, width 200 and gap 10, reel 1 has its centre at 100 + 100 + 210 = 410. Without rows the
// table stays empty and no line can be drawn.
void CCPayline::prepare(const wwMachineConf& c) {
  conf = c;
  points.clear();
  const float w = conf.reel_size.width, h = conf.reel_size.height;
  const float cell = conf.rows > 0 ? h / static_cast<float>(conf.rows) : 0.0f;
  for (int r = 0; r < conf.reel_count; ++r)
    for (int j = 0; j < conf.rows; ++j)
      points[r][j] = Vec2(conf.x + w / 2 + static_cast<float>(r) * (w + conf.gap),
                          conf.y + h - cell / 2 - static_cast<float>(j) * cell);
}

// Wipes the lines and closes the clipping window to zero width, then widens it by 48 per tick, so
// lines drawn afterwards appear from left to right. A screen 960 wide is open after 20 ticks.
void CCPayline::clear() {
  lines->clear();
  reveal = {0, screen.height};
  setClippingRegion({0, 0, reveal.width, reveal.height});
  schedule(
      [this](float) {
        if (reveal.width >= screen.width) return;
        reveal.width = std::min(reveal.width + 48.0f, screen.width);
        setClippingRegion({0, 0, reveal.width, reveal.height});
      },
      "sesiortest");
}

// Joins the centres of neighbouring reels. A segment needs both ends, so with three reels of three
// rows, rows 1, 9, 1 draw nothing and log one message.
void CCPayline::_drawLine(const wwPayline& line) {
  const float radius = screen.width / 960.0f;  // a line 2 × (width / 960) thick
  const ::engine::Color4F colour{line.color.r / 255.0f, line.color.g / 255.0f, line.color.b / 255.0f, 1.0f};
  bool bad = false;
  auto pointOf = [&](int r, Vec2& out) {
    // A line shorter than the reel count simply ends early and is not reported as bad.
    if (r >= static_cast<int>(line.rows.size())) return false;
    auto reelIt = points.find(r);
    if (reelIt == points.end()) return false;
    auto rowIt = reelIt->second.find(line.rows[static_cast<size_t>(r)]);
    if (rowIt == reelIt->second.end()) {
      bad = true;
      return false;
    }
    out = rowIt->second;
    return true;
  };
  for (int r = 0; r + 1 < conf.reel_count; ++r) {
    Vec2 a, b;
    const bool hasA = pointOf(r, a);
    const bool hasB = pointOf(r + 1, b);
    if (hasA && hasB) lines->drawSegment(a, b, radius, colour);
  }
  if (bad) ::engine::log("CCPayline: a payline names a row outside the reel; its segments there are left out");
}

// ---------------------------------------------------------------------------------------------
// CCLooksline

CCLooksline* CCLooksline::create() { return ::engine::createAutoreleased<CCLooksline>(); }

void CCLooksline::prepare(const wwMachineConf& c, void* m) {
  conf = c;
  machine = m;
  // A repeated prepare would otherwise leave the old effects layer on screen beside the new one.
  if (effects) effects->removeFromParent();
  effects = ::engine::Layer::create();
  addChild(effects, 1);
}

void CCLooksline::display(const outcome&) {}
void CCLooksline::display(const std::vector<outcome>&) {}

// Puts the real symbols back in view and removes their copies. It has to run before the reels move
// again, or symbols hidden for a win would scroll by unseen.
void CCLooksline::clear() {
  for (auto& view : looked) view->normalize();
  for (auto& copy : copies) copy->removeFromParent();
  looked.clear();
  copies.clear();
  if (effects) effects->removeAllChildren();
}

// ---------------------------------------------------------------------------------------------
// CCSlotMachine

void CCSlotMachine::prepare(zanvik::engine& e, const wwMachineConf& c) {
  // Only the address is kept, so the engine has to outlive its use by this machine.
  engine = &e;
  conf = c;
  conf.symbols = e.spinner.symbols;
  for (int i = 0; i < static_cast<int>(e.parser.paylines.size()); ++i) {
    // Configured colours are kept; only paylines without one get a random colour.
    if (conf.payline_colors.count(i)) continue;
    wwColor3B colour;
    colour.r = static_cast<uint8_t>(reels::draw(255));
    colour.g = static_cast<uint8_t>(reels::draw(255));
    colour.b = static_cast<uint8_t>(reels::draw(255));
    conf.payline_colors[i] = colour;
  }
  // The reels and overlays copy conf, so the symbols and colours above must be in place by now.
  // The overlays are added after the reels, which puts them on top.
  _prepare();
  CCPayline* p = getPayline();
  p->prepare(conf);
  addChild(p);
  CCLooksline* l = getLooksline();
  l->prepare(conf, this);
  addChild(l);
}

// Returns 0 when the spin has started and 1 when it is refused, either because one is running or
// because prepare has not been called.
int CCSlotMachine::spin(const wwSpinConf& r) {
  if (spinning) return 1;
  if (!engine || !payline || !looksline) {
    ::engine::log("CCSlotMachine: spin before prepare is refused");
    return 1;
  }
  request = r;
  // Set before _spin, so that another spin call made from inside it is refused.
  spinning = true;
  payline->clear();
  looksline->clear();
  _spin();
  return 0;
}

void CCSlotMachine::stop() {}

// Finds a view in a column by its place in the list or, without by_symbol, by the cell it covers.
// With symbols of 1 and 2 cells, cell 2 belongs to the second view, while by_symbol index 2 gives
// null. The answer fits the result once the reel has settled and holds just its targets.
CCSymbol* CCSlotMachine::getSymbol(const wicombcell& cell, bool by_symbol) {
  const auto& reels = reelViews();
  if (cell.column < 0 || cell.column >= static_cast<int>(reels.size()) || cell.index < 0) return nullptr;
  const auto& views = reels[static_cast<size_t>(cell.column)]->views;
  if (by_symbol) return cell.index < static_cast<int>(views.size()) ? views[static_cast<size_t>(cell.index)] : nullptr;
  int first = 0;
  for (auto* view : views) {
    // A symbol with a size below 1 still takes up one cell.
    const int cells = std::max(1, view->symbol.pc);
    if (cell.index < first + cells) return view;
    first += cells;
  }
  return nullptr;
}

CCLooksline* CCSlotMachine::getLooksline() {
  if (!looksline) looksline = CCLooksline::create();
  return looksline;
}

CCPayline* CCSlotMachine::getPayline() {
  if (!payline) payline = CCPayline::create();
  return payline;
}

void CCSlotMachine::_prepare() {}
void CCSlotMachine::_spin() {}

// Calls the callback of each combination in rising code order; equal codes keep the order of the
// result, and codes without a callback are skipped.
void CCSlotMachine::_parserWicombs(const result& r) {
  std::vector<wicombination> sorted = r.wincombs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const wicombination& a, const wicombination& b) { return a.code < b.code; });
  // Callbacks and cells are copied out first, so a callback may change the configuration or the
  // result without upsetting this loop.
  std::vector<std::pair<std::function<void(const std::vector<void*>&)>, std::vector<wicombcell>>> calls;
  for (const auto& comb : sorted) {
    auto it = conf.wicomb_callbacks.find(comb.code);
    if (it == conf.wicomb_callbacks.end() || !it->second) continue;
    calls.emplace_back(it->second, comb.cells);
  }
  for (auto& [callback, cells] : calls) {
    std::vector<void*> symbols;
    for (const auto& cell : cells) {
      // Cells without a view are left out, so a callback can get fewer symbols than the
      // combination has cells, or an empty list.
      if (CCSymbol* view = getSymbol(cell, true)) symbols.push_back(view);
    }
    callback(symbols);
  }
}

}  // namespace zanvik
