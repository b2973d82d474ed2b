#pragma once
// The coin and gem flight templates: five cubic Bézier segments drawn on the 1920 × 1080 game
// area from R to E, and their mapping onto any start and end.
#include <array>
#include <vector>

#include "platform/actions.h"

namespace ui {

constexpr float kFlightSegmentSeconds = 0.3f;

struct FlightPath {
  engine::Vec2 start;  // R
  engine::Vec2 end;    // E
  std::array<engine::BezierConfig, 5> segments;
};

// Built from the current kFIXED_HEIGHT.
FlightPath coinsPath();
FlightPath gemsPath();
// Every point p becomes from + (p − R) ⊙ ((to − from) / (E − R)), per component.
std::vector<engine::BezierConfig> mapFlightPath(const FlightPath& path, engine::Vec2 from, engine::Vec2 to);

}  // namespace ui
