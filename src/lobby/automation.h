#pragma once
// The lobby's automation: the scene "lobby" (the ledger and the line read from the local
// settings first), the scene-table entry scenes::Opener::Lobby, and the shell command
//   {"cmd":"lobby"}                          the map offset, current mission, pop-up plan, panels
//   {"cmd":"lobby","prize":[COINS,GEMS]}     the slot-bonus game pays and reports that prize
#include <json/value.h>

namespace lobby {

void registerAutomation();
// Fills scenes::Opener::Lobby with Lobby1::scene().
void registerScenes();
Json::Value lobbyCommand(const Json::Value& command);

}  // namespace lobby
