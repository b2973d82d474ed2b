#pragma once
// Process-wide settings fixed at launch and read everywhere. Inline variables, so a layer
// below the ledger (the bridge, the backend client) can read them without linking mzo::data.
#include <string>

#include "config/build_settings.h"

inline float kFIXED_WIDTH = 1920.0f;
inline float kFIXED_HEIGHT = 1080.0f;
inline std::string kAPP_NAME;
inline int kAPP_VERSION = 100;
inline int kAPP_STORE = 200;
inline std::string kAPP_IAP;
inline std::string kAPP_FBINVITELINK;
inline std::string kAPP_FBSHARELINK;
inline std::string kPARSE_APPID;
inline std::string kPARSE_SERVER;
// Profile pictures: base + fbid + "/picture". The build's default lives on the static host, so
// it moves with --static as the asset manifests do.
inline std::string kSOCIAL_PICTURE_BASE = MZO_SOCIAL_PICTURE_BASE;
inline std::string kPARSE_DEFAULT_LCNAME = "Slots Newbie";
inline std::string kPARSE_DEFAULT_LCAVATAR = "avatars/avata0.png";
// Build setting; must not contain "cp", "bt" or "ss" (purchases are classified by those letters).
inline const std::string kAPP_PACKAGE = MZO_APP_PACKAGE;
