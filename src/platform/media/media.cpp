/*
 * Swaps the process-wide texture loader, text measurer, audio device and device mode between the
 * real media versions and the headless defaults, and guesses where the assets lie.
 */
#include "platform/media/media.h"
#include "platform/media/mixer_audio.h"

#include <cstdlib>
#include <memory>

#include "platform/label.h"
#include "platform/log.h"
#include "platform/audio_engine.h"
#include "platform/device.h"
#include "platform/media/text.h"
#include "platform/media/texture_store.h"
#include "platform/storage/file_utils.h"
#include "platform/texture.h"

namespace engine::media {

namespace {
bool installed = false;
}

void install(const MediaOptions& options) {
  TextureCache::shared().setLoader(std::make_shared<MediaTextureLoader>());
  Label::setTextMeasurer(std::make_shared<MediaTextMeasurer>());
  Device::setHeadless(options.headless);
  if (options.headless || !options.audio) {
    // The mixer is opened only while the null device is in place, so a repeated install keeps an
    // open mixer and its loaded sounds.
    SimpleAudioEngine::getInstance()->setDevice(nullptr);
  } else if (SimpleAudioEngine::getInstance()->nullDevice()) {
    SimpleAudioEngine::getInstance()->setDevice(createMixerAudioDevice());
  }
  FileUtils& files = FileUtils::shared();
  if (!options.assetRoot.empty()) {
    files.setResourceRoot(options.assetRoot);
    if (files.getSearchPaths().empty())
      files.setSearchPaths({options.lowResolution ? "sd" : "hd", "sfx", "psx", ""});
  }
  installed = true;
}

void uninstall() {
  TextureCache::shared().setLoader(nullptr);
  Label::setTextMeasurer(nullptr);
  SimpleAudioEngine::getInstance()->setDevice(nullptr);
  Device::setHeadless(true);
  installed = false;
}

bool isInstalled() { return installed; }

std::string defaultAssetRoot(const char* argv0) {
  if (const char* env = std::getenv("MZO_ASSETS"); env && *env) return env;
  if (!argv0 || !*argv0) return "";
  // realpath follows symbolic links and allocates its result, hence the free. It fails for a bare
  // command name that is not in the current folder.
  char* real = realpath(argv0, nullptr);
  if (!real) return "";
  std::string exe(real);
  std::free(real);
  std::string bin = folderOf(exe);                       // build/bin/
  // The trailing slash is cut so that folderOf climbs one level: /x/build/bin/ becomes /x/build/,
  // then /x/build/assets.
  std::string root = folderOf(bin.substr(0, bin.size() - 1)) + "assets";  // build/assets
  if (FileUtils::shared().isDirectoryExist(root)) return root;
  return "";
}

}  // namespace engine::media
