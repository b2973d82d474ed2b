/*
 * Performs the start-up steps in order: the canvas size must be set before setResolution, which
 * also reads the frame size.
 */
#include <cstdlib>
#include <ctime>

#include "config/globals.h"
#include "data/util.h"
#include "platform/device.h"

void UtilData::setAllOnStartEx(float width, float height) {
  kFIXED_WIDTH = width;
  kFIXED_HEIGHT = height;
  setAllOnStart();
}

void UtilData::setAllOnStart() {
  // Seeds lrand48, which canShowPromotion draws from; without it each run would repeat the same
  // sequence.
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
