#pragma once
// Media tests run against the generated placeholder art in ${MZO_BUILD_DIR}/assets with the
// media layer installed headless; each test starts from a clean director and caches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/director.h"
#include "platform/label.h"
#include "platform/audio_engine.h"
#include "platform/media/mixer_audio.h"
#include "platform/media/media.h"
#include "platform/media/texture_store.h"
#include "platform/ref.h"
#include "platform/sprite.h"
#include "platform/storage/file_utils.h"
#include "platform/texture.h"
#include "support/log_capture.h"
#include "support/requires.h"
#include "support/temp_dir.h"

namespace mzo::testing {

inline std::string assetRoot() {
  const char* build = std::getenv("MZO_BUILD_DIR");
  // An empty variable counts as unset, so both cases give "./assets", relative to the working
  // directory.
  return std::string(build && *build ? build : ".") + "/assets";
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MZO_REQUIRE(std::filesystem::exists(assetRoot() + "/hd/demo_frames.plist"),
                "no generated art in " << assetRoot() << " (build the mzo_assets target)");
    engine::FileUtils& files = engine::FileUtils::shared();
    files.setSearchPaths({});
    engine::media::MediaOptions options;
    options.headless = true;
    options.assetRoot = assetRoot();
    engine::media::install(options);
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setContentScaleFactor(1);
  }
  void TearDown() override {
    engine::Director* d = engine::Director::getInstance();
    d->setRenderer(nullptr);
    d->reset();
    engine::SpriteFrameCache::shared().removeAllSpriteFrames();
    engine::TextureCache::shared().removeAllTextures();
    engine::AutoreleasePool::shared().drain();
    engine::media::TextureStore::shared().clear();
  }
  // Writes a fixture file and returns its absolute path.
  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string copyAsset(const std::string& from, const std::string& name) {
    std::string path = dir_.file(name);
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  TempDir dir_;
};

}  // namespace mzo::testing
