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

namespace {
std::optional<long>& given() {
  static std::optional<long> seed;
  return seed;
}
}  // namespace

void UtilData::setGivenSeed(std::optional<long> seed) {
  given() = seed;
  if (seed) srand48(*seed);
}

std::optional<long> UtilData::givenSeed() { return given(); }

void UtilData::setAllOnStart() {
  srand48(given() ? *given() : static_cast<long>(std::time(nullptr)));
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
