#include <mutex>
#include <set>

#include <json/reader.h>
#include <json/writer.h>

#include "data/globals.h"
#include "data/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

namespace {

struct Screen {
  float frameW = 1920.0f, frameH = 1080.0f;
  float designW = 1920.0f, designH = 1080.0f;
  float contentScale = 1.0f;
};

Screen& screen() {
  static Screen s;
  return s;
}

bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errs;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errs);
}

}  // namespace

void Util::setFrameSize(float width, float height) {
  if (!(width > 0) || !(height > 0)) {
    engine::log("screen: frame size %gx%g ignored", width, height);
    return;
  }
  screen().frameW = width;
  screen().frameH = height;
}

float Util::frameWidth() { return screen().frameW; }
float Util::frameHeight() { return screen().frameH; }

void Util::setResolution() {
  Screen& s = screen();
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  // Show-all: the design area always contains the whole canvas.
  if (s.frameW / W >= s.frameH / H) {
    s.designW = s.frameW * H / s.frameH;
    s.designH = H;
  } else {
    s.designW = W;
    s.designH = W * s.frameH / s.frameW;
  }
}

float Util::designWidth() { return screen().designW; }
float Util::designHeight() { return screen().designH; }
float Util::contentScaleFactor() { return screen().contentScale; }

bool Util::isSD() {
  std::string text = UserDefaultSQL::store().getString(keys::pluginsJson, "");
  if (!text.empty()) {
    Json::Value plugins;
    if (!parseJson(text, plugins)) {
      engine::log("plugins.json setting does not parse; artwork chosen by screen width");
    } else if (plugins.isObject() && plugins.isMember("issd")) {
      const Json::Value& issd = plugins["issd"];
      if (issd.isBool() || issd.isIntegral()) return issd.asBool();
      engine::log("plugins.json \"issd\" is not a boolean; artwork chosen by screen width");
    }
  }
  return kFIXED_WIDTH / screen().frameW >= 1.5f;
}

void Util::setResouces() {
  auto& files = engine::FileUtils::shared();
  if (isSD()) {
    files.addSearchPath("sd");
    screen().contentScale = 0.5f;
  } else {
    files.addSearchPath("hd");
  }
  files.addSearchPath("sfx");
  files.addSearchPath("psx");
}

float Util::offsetX() { return (screen().designW - kFIXED_WIDTH) / 2; }
float Util::offsetY() { return (screen().designH - kFIXED_HEIGHT) / 2; }
float Util::scaleX() { return screen().designW / kFIXED_WIDTH; }
float Util::scaleY() { return screen().designH / kFIXED_HEIGHT; }
float Util::scale() { return std::max(scaleX(), scaleY()); }

namespace {

std::set<std::string> storedSearchPaths() {
  std::set<std::string> names;
  std::string text = UserDefaultSQL::store().getString(keys::searchPath, "");
  if (text.empty()) return names;
  Json::Value list;
  if (!parseJson(text, list) || !list.isArray()) {
    engine::log("SEARCH_PATH setting is not a JSON array; ignored");
    return names;
  }
  for (const auto& v : list)
    if (v.isString()) names.insert(v.asString());
  return names;
}

}  // namespace

void Util::loadSearchPaths() {
  auto& files = engine::FileUtils::shared();
  std::string base = files.getWritablePath();
  for (const auto& name : storedSearchPaths()) {
    if (!engine::FileUtils::isSafeName(name, true)) continue;  // a stored path never leaves the writable folder
    files.addSearchPath(base + name);
  }
}

void Util::addSearchPath(const std::string& folder) {
  auto names = storedSearchPaths();
  names.insert(folder);
  Json::Value list(Json::arrayValue);
  for (const auto& n : names) list.append(n);
  Json::StyledWriter writer;
  auto& store = UserDefaultSQL::store();
  store.setString(keys::searchPath, writer.write(list));
  store.flush();
}
