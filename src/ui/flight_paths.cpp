/*
 * Supplies two fixed five-segment curves and fits either of them to a given start and end by
 * scaling x and y separately. Heights are written as distances from the top edge, so the curves
 * follow kFIXED_HEIGHT.
 */
#include "ui/flight_paths.h"

#include "config/globals.h"

using engine::BezierConfig;
using engine::Vec2;

namespace ui {

FlightPath coinsPath() {
  const float H = kFIXED_HEIGHT;
  // Each segment begins where the one before it ended, and the last endPosition must equal the
  // path's end, or a mapped flight would miss its target.
  return {{958, H - 939},
          {168, H - 47},
          {BezierConfig{{934, H - 806}, {781, H - 598}, {481, H - 520}},
           BezierConfig{{192, H - 429}, {136, H - 233}, {115, H - 136}},
           BezierConfig{{96, H - 50}, {108, H}, {169, H - 4}},
           BezierConfig{{225, H - 4}, {257, H - 43}, {231, H - 67}},
           BezierConfig{{188, H - 111}, {161, H - 53}, {168, H - 47}}}};
}

FlightPath gemsPath() {
  const float H = kFIXED_HEIGHT;
  return {{958, H - 915},
          {1381, H - 41},
          {BezierConfig{{952, H - 803}, {1044, H - 605}, {1294, H - 494}},
           BezierConfig{{1534, H - 385}, {1483, H - 109}, {1452, H - 38}},
           BezierConfig{{1425, H - 4}, {1372, H}, {1330, H - 20}},
           BezierConfig{{1290, H - 40}, {1309, H - 89}, {1344, H - 89}},
           BezierConfig{{1387, H - 95}, {1416, H - 53}, {1381, H - 41}}}};
}

std::vector<BezierConfig> mapFlightPath(const FlightPath& path, Vec2 from, Vec2 to) {
  Vec2 span = path.end - path.start;
  // The template's start and end must differ in both x and y, as each difference is a divisor. For
  // the coins the span is (-790, 892); flying from (0, 0) to (-395, 446) scales by 0.5 and puts
  // the first segment's end at (-238.5, 209.5).
  Vec2 s((to.x - from.x) / span.x, (to.y - from.y) / span.y);
  auto map = [&](Vec2 p) { return Vec2(from.x + (p.x - path.start.x) * s.x, from.y + (p.y - path.start.y) * s.y); };
  std::vector<BezierConfig> out;
  for (const auto& seg : path.segments) out.push_back({map(seg.controlPoint1), map(seg.controlPoint2), map(seg.endPosition)});
  return out;
}

}  // namespace ui
