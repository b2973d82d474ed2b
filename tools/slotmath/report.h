#pragma once
// The sheet written as text, JSON or CSV, and the win distribution as an SVG chart.

#include <json/value.h>

#include <string>
#include <vector>

#include "par.h"

namespace slotmath {

std::string sheet_text(const MachineSheet& s);
std::string sheet_json(const MachineSheet& s);
Json::Value sheet_value(const MachineSheet& s);
std::string sheets_json(const std::vector<MachineSheet>& sheets);  // one object, or {"machines":[...]}
std::string sheets_csv(const std::vector<MachineSheet>& sheets);
std::string win_distribution_svg(const std::vector<MachineSheet>& sheets);

// A number as JSON writes it (finite, shortest that reads back close).
std::string json_number(long double v);

}  // namespace slotmath
