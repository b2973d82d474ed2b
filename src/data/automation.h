#pragma once
// The ledger's automation command:
//   {"cmd":"ledger"}  the balances: {"chips", "gems", "xp", "level", "loaded"} (amounts as numbers)
//   {"cmd":"ledger","load":true}  first loads them from the settings, as a launch without a
//                                 cloud record does
//   {"cmd":"clock","follow":"frames"|"system"}  the game's wall and monotonic clocks (timed
//       counters, the daily bonus, countdowns) move with the frame clock from their readings of
//       now on, so a script's "advance" passes game time for them too; "system" gives them back
//       to the device. Answers {"follow", "wall", "monotonic"}; a followed clock keeps its
//       reading in the writable folder ("frame_clock") at each answer, and "resume": true starts
//       a later launch from that reading when it lies ahead of the device's clock.
#include <json/value.h>

namespace data {

Json::Value ledgerCommand(const Json::Value& command);
Json::Value clockCommand(const Json::Value& command);
void registerAutomation();

}  // namespace data
