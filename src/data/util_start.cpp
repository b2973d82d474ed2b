#include <cstdlib>
#include <ctime>

#include "data/globals.h"
#include "data/util.h"

void Util::setAllOnStartEx(float width, float height) {
  kFIXED_WIDTH = width;
  kFIXED_HEIGHT = height;
  setAllOnStart();
}

// The texture-archive key and keeping the screen on belong here too; they join when the
// engine offers them.
void Util::setAllOnStart() {
  srand48(static_cast<long>(std::time(nullptr)));
  setResolution();
  setResouces();
  readReboots();
  updateReboots();
  loadSearchPaths();
  updateRateCounter();
  setOptConf();
}
