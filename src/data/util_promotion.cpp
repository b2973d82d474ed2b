/*
 * Decides whether the promotion picture may be shown: the local file must match the stored digest
 * and be a known picture format, and a random draw must fall under the stored rate.
 */
#include <cstdlib>

#include <json/reader.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/picture_format.h"
#include "platform/storage/settings_store.h"

namespace {

engine::SettingsStore& store() { return UserDefaultSQL::store(); }

}  // namespace

bool UtilData::promotionPictureIsCurrent() {
  std::string expected = store().getString(keys::promImgmd5, "");
  std::string actual = UtilData::md5OfFile("prom_img.jpg");
  // A missing file gives an empty digest, which must not count as equal to an unset setting.
  if (actual.empty() || actual != expected) return false;
  // The digest comes from the same server as the picture: it proves no format.
  std::string path = engine::FileUtils::shared().fullPathForFilename("prom_img.jpg");
  if (engine::pictureFormatOfFile(path) == engine::PictureFormat::Unknown) {
    engine::log("promotion: %s is neither PNG nor JPEG; not shown", path.c_str());
    return false;
  }
  return true;
}

bool UtilData::canShowPromotion() {
  long r = lrand48();
  int rate = store().getInt(keys::promRate, 0);
  if (rate == 0 || store().getString(keys::promImgurl, "").empty()) return false;
  if (!promotionPictureIsCurrent()) return false;
  // With a rate of 30, remainders 0 to 29 pass, about 30 calls in 100; a rate of 100 lets every
  // draw pass.
  return r % 100 < rate;
}
