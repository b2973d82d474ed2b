#pragma once
// A picture that starts as a local placeholder and is replaced by a downloaded picture,
// kept in a file cache ("<writable>/caches/") for three days.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sprite.h"

class CCSpriteX : public engine::Sprite {
 public:
  using Completion = std::function<void(const std::string& fileName, bool success)>;
  static constexpr int64_t kFreshSeconds = 259200;

  // fileName is the download identifier, the cached file's name and the cache key; a name
  // that would leave the cache folder is refused (the node keeps its placeholder).
  static CCSpriteX* create(const std::string& placeholder, const std::string& url, const std::string& fileName,
                           bool placeholderIsFrame, bool useCache);
  bool init(const std::string& placeholder, const std::string& url, const std::string& fileName,
            bool placeholderIsFrame, bool useCache);
  ~CCSpriteX() override;
  const char* getKind() const override { return "CCSpriteX"; }
  void onExit() override;

  void fecth(Completion callback);
  void redrawMe();
  void _redrawMe();
  void _cache(const std::string& key, const std::string& path);
  bool _isCached(const std::string& key, std::string& path);
  void _onFecthCallback(bool success, const std::string& name);

  const std::string& getFileName() const { return fileName_; }
  const std::string& getDownloadFolder() const { return folder_; }
  static std::string downloadFolder();

 private:
  std::string placeholder_;
  bool placeholderIsFrame_ = false;
  std::string url_;
  std::string fileName_;
  bool useCache_ = false;
  std::string folder_;
  // The placeholder's box: every redraw fits into it, so fetching again never grows the picture.
  engine::Size box_;
  Completion completion_;
  // Download callbacks hold it weakly: a node destroyed before its download ends is not reached.
  std::shared_ptr<CCSpriteX*> self_;
};
