#pragma once
// The backend family of bridge messages ("pf_…"). Dispather hands them here; a backend
// client performs them over HTTP once one is installed with setClient(). Without one the
// names are still accepted (they must never reach the host) and nothing answers.
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

namespace nsparse {

using Callback = std::function<void(const Json::Value&)>;

// What a backend client implements; each call arrives on the game thread.
class Client {
 public:
  virtual ~Client() = default;
  virtual std::string send(const std::string& name, Json::Value params, const Callback& callback, bool sequenced) = 0;
  virtual void set(const std::string& name, const Callback& callback) = 0;
  virtual void reset(const std::string& name) = 0;
  virtual void clear() = 0;
};

class Parse {
 public:
  // "pf_login", "pf_islogin", "pf_read", "pf_save", "pf_func", "pf_log", "pf_top", "pf_rank", "pf_job".
  static bool canAccept(const std::string& name);
  static std::string send(const std::string& name, Json::Value params, const Callback& callback, bool sequenced);
  static void set(const std::string& name, const Callback& callback);
  static void reset(const std::string& name);
  static void clear();

  static void setClient(std::shared_ptr<Client> client);
  static std::shared_ptr<Client> client();
};

}  // namespace nsparse
