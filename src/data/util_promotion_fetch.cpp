#include <exception>

#include <json/reader.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

void UtilData::applyPromotionConfig(const std::string& text, const std::string& package) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value config;
  std::string errs;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &config, &errs);
  } catch (const std::exception&) {  // jsoncpp throws past its nesting limit
    parsed = false;
  }
  if (!parsed || !config.isObject()) {
    engine::log("promotion: configuration is not a JSON object; ignored");
    return;
  }
  parseJsonIntAndSave({keys::promRate, keys::promImgurl, keys::promImgmd5, keys::promDsturl, keys::promPkgid}, config);
  if (UserDefaultSQL::store().getString(keys::promPkgid, "") == package) return;  // never promote ourselves
  if (UserDefaultSQL::store().getInt(keys::promRate, 0) == 0) return;
  std::string url = UserDefaultSQL::store().getString(keys::promImgurl, "");
  if (url.empty()) return;
  auto& files = engine::FileUtils::shared();
  files.addSearchPath(files.getWritablePath());
  if (promotionPictureIsCurrent()) return;
  downFile(url, "prom_img.jpg", files.getWritablePath() + "prom_img.jpg");
}

void UtilData::getPromotionConfig(const std::string& base, const std::string& package) {
  // The package name is captured by value because the reply can arrive after this call has
  // returned.
  setDownDataCallback("promotion_cfg", [package](bool ok, const std::vector<uint8_t>& bytes) {
    if (!ok) return;
    applyPromotionConfig(std::string(bytes.begin(), bytes.end()), package);
  });
  downData(base + "prom_" + appstore2string() + ".json", "promotion_cfg");
}

