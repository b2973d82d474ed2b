#include <cstdlib>

#include <json/reader.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

namespace {

engine::SettingsStore& store() { return UserDefaultSQL::store(); }

}  // namespace

bool UtilData::promotionPictureIsCurrent() {
  std::string expected = store().getString(keys::promImgmd5, "");
  std::string actual = UtilData::md5OfFile("prom_img.jpg");
  return !actual.empty() && actual == expected;
}

bool UtilData::canShowPromotion() {
  long r = lrand48();
  int rate = store().getInt(keys::promRate, 0);
  if (rate == 0 || store().getString(keys::promImgurl, "").empty()) return false;
  if (!promotionPictureIsCurrent()) return false;
  return r % 100 < rate;
}
