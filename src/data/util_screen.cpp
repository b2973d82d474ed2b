/*
 * Fits the fixed canvas to the device screen and chooses where artwork is looked up. setResolution
 * derives a design area from the frame size, and the offset and scale functions compare that area
 * with the canvas, so they depend on it having run. setResouces selects the small or the large
 * picture set through isSD. Extra folders are kept as a JSON array in the settings: addSearchPath
 * extends the array and loadSearchPaths applies it.
 */
#include <mutex>
#include <set>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

namespace {

bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errs;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errs);
}

}  // namespace

void UtilData::setFrameSize(float width, float height) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
  // setResolution later divides by these values.
  if (!(width > 0) || !(height > 0)) {
    engine::log("screen: frame size %gx%g ignored", width, height);
    return;
  }
  engine::Director::getInstance()->setFrameSize(width, height);
}

float UtilData::frameWidth() { return engine::Director::getInstance()->getFrameSize().width; }
float UtilData::frameHeight() { return engine::Director::getInstance()->getFrameSize().height; }

void UtilData::setResolution() {
  const float w = frameWidth(), h = frameHeight();
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  // Show-all: the design area always contains the whole canvas.
  if (w / W >= h / H) {
    engine::Director::getInstance()->setDesignResolutionSize(w * H / h, H, engine::ResolutionPolicy::ShowAll);
  } else {
    engine::Director::getInstance()->setDesignResolutionSize(W, W * h / w, engine::ResolutionPolicy::ShowAll);
  }
}

float UtilData::designWidth() { return engine::Director::getInstance()->getWinSize().width; }
float UtilData::designHeight() { return engine::Director::getInstance()->getWinSize().height; }
float UtilData::contentScaleFactor() { return engine::Director::getInstance()->getContentScaleFactor(); }

// An explicit "issd" in the plugins setting wins, as a boolean or a whole number. Anything else
// falls through to the width test.
bool UtilData::isSD() {
  std::string text = UserDefaultSQL::store().getString(keys::pluginsJson, "");
  if (!text.empty()) {
    Json::Value plugins;
    if (!parseJson(text, plugins)) {
      engine::log("plugins.json setting does not parse; artwork chosen by screen width");
    } else if (!plugins.isObject()) {
      engine::log("plugins.json setting is not a JSON object; artwork chosen by screen width");
    } else if (plugins.isMember("issd")) {
      const Json::Value& issd = plugins["issd"];
      if (issd.isBool() || issd.isIntegral()) return issd.asBool();
      engine::log("plugins.json \"issd\" is not a boolean; artwork chosen by screen width");
    }
  }
  // With a canvas 1920 wide, frames of 1280 or narrower use the small set, since 1920 / 1280 is
  // exactly 1.5.
  return kFIXED_WIDTH / frameWidth() >= 1.5f;
}

void UtilData::setResouces() {
  auto& files = engine::FileUtils::shared();
  const bool sd = isSD();
  // The engine may have seeded the other set's folder before start-up (a window seeds "hd"):
  // left in front it would win every look-up, and the small set's scale would halve hd pictures.
  const std::string other = sd ? "hd/" : "sd/";
  std::vector<std::string> kept;
  for (const std::string& path : files.getSearchPaths())
    if (path != other) kept.push_back(path);
  if (kept.size() != files.getSearchPaths().size()) files.setSearchPaths(kept);
  if (sd) {
    files.addSearchPath("sd");
    // The small set's pictures are half size, so a factor of 0.5 makes them cover the same design
    // area as the large ones.
    engine::Director::getInstance()->setContentScaleFactor(0.5f);
  } else {
    files.addSearchPath("hd");
  }
  files.addSearchPath("sfx");
  files.addSearchPath("psx");
}

// Half of the space beyond the canvas, which centres it: a design width of 2400 with a canvas of
// 1920 gives 240.
float UtilData::offsetX() { return (designWidth() - kFIXED_WIDTH) / 2; }
float UtilData::offsetY() { return (designHeight() - kFIXED_HEIGHT) / 2; }
float UtilData::scaleX() { return designWidth() / kFIXED_WIDTH; }
float UtilData::scaleY() { return designHeight() / kFIXED_HEIGHT; }
// The larger ratio makes canvas-sized content cover the whole design area. With ratios 1.25 and 1
// the result is 1.25, and the content overhangs vertically.
float UtilData::scale() { return std::max(scaleX(), scaleY()); }

namespace {

// Returns an empty set when the setting is absent or unusable. Being a set, it drops duplicates
// and yields names in sorted order, not in the order they were added.
std::set<std::string> storedSearchPaths() {
  std::set<std::string> names;
  std::string text = UserDefaultSQL::store().getString(keys::searchPath, "");
  if (text.empty()) return names;
  Json::Value list;
  if (!parseJson(text, list) || !list.isArray()) {
    engine::log("SEARCH_PATH setting is not a JSON array; ignored");
    return names;
  }
  for (const auto& v : list) {
    if (v.isString()) {
      names.insert(v.asString());
    } else {
      engine::log("SEARCH_PATH entry that is not a folder name skipped");
    }
  }
  return names;
}

}  // namespace

void UtilData::loadSearchPaths() {
  auto& files = engine::FileUtils::shared();
  std::string base = files.getWritablePath();
  for (const auto& name : storedSearchPaths()) {
    // A stored path never leaves the writable folder (isSafeName logs the refusal).
    if (!engine::FileUtils::isSafeName(name, true)) continue;
    files.addSearchPath(base + name);
  }
}

// Only stores the folder; the search paths in use change when loadSearchPaths next runs. A name
// already stored is not added twice.
void UtilData::addSearchPath(const std::string& folder) {
  auto names = storedSearchPaths();
  names.insert(folder);
  Json::Value list(Json::arrayValue);
  for (const auto& n : names) list.append(n);
  Json::StyledWriter writer;
  auto& store = UserDefaultSQL::store();
  store.setString(keys::searchPath, writer.write(list));
  store.flush();
}
