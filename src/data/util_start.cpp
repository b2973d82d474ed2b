#include <cstdlib>
#include <ctime>

#include "data/globals.h"
#include "data/util.h"
#include "platform/media/device.h"

void Util::setAllOnStartEx(float width, float height) {
  kFIXED_WIDTH = width;
  kFIXED_HEIGHT = height;
  setAllOnStart();
}

void Util::setAllOnStart() {
  srand48(static_cast<long>(std::time(nullptr)));
  engine::Device::setTextureArchiveKey(MZO_TEXTURE_ARCHIVE_KEY);
  engine::Device::setKeepScreenOn(true);
  setResolution();
  setResouces();
  readReboots();
  updateReboots();
  loadSearchPaths();
  updateRateCounter();
  setOptConf();
}
