#pragma once
// Turning the media layer on: the texture loader behind the runtime's texture registry, the
// real text measurer behind labels, the audio device and the asset search paths.
#include <string>

namespace engine::media {

struct MediaOptions {
  // No window: the null audio device, message boxes recorded.
  bool headless = true;
  // Open SDL2_mixer (ignored when headless).
  bool audio = true;
  // Where the game's data lives ("hd", "sd", "sfx", "psx" below it); "" keeps the current
  // resource root. Search paths are set only when none are set yet.
  std::string assetRoot;
  bool lowResolution = false;  // "sd" instead of "hd"
};

// Idempotent; later calls apply the new options.
void install(const MediaOptions& options);
// Back to the headless runtime defaults (estimating labels, null audio, no loader).
void uninstall();
bool isInstalled();

// $MZO_ASSETS when set, else the "assets" folder beside the program's folder
// (build/bin/mzo → build/assets), else "".
std::string defaultAssetRoot(const char* argv0);

}  // namespace engine::media
