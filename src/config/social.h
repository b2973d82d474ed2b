#pragma once
// Where a player's social profile picture is fetched from: the title bar's avatar, the map's
// portraits of other players and the developer menu's remote-picture check use the same base.
#include <algorithm>
#include <string>

#include "config/globals.h"

namespace social {

// A social identifier goes into an address and a cache key: decimal digits only.
inline bool isSocialId(const std::string& fbid) {
  return !fbid.empty() && fbid.size() <= 32 &&
         std::all_of(fbid.begin(), fbid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The profile-picture base (the build's, or the static host's when it is the default and the
// game runs against another static host), the identifier, "/picture?type=normal".
inline std::string profilePictureUrl(const std::string& fbid) { return kSOCIAL_PICTURE_BASE + fbid + "/picture?type=normal"; }

}  // namespace social
