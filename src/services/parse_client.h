#pragma once
// The backend client: the nine "pf_…" messages performed as Parse REST requests on an HTTP
// client of its own (requests in order, never queued behind downloads). Installed behind
// nsparse::Parse with installBackend(); everything runs on the game thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "services/parse.h"

namespace engine {
class HttpClient;
class SettingsStore;
}  // namespace engine

namespace nsparse {

using RequestCallback = std::function<void(bool succeeded, const Json::Value& body)>;

struct requestConf {
  std::string url;
  int method = 0;  // 0 GET, 1 POST, 2 PUT, 3 DELETE
  Json::Value headers{Json::objectValue};
  Json::Value body;  // null: no body
  RequestCallback callback;
  // The login request itself never carries a session: a stale token would refuse it.
  bool withoutSession = false;
};

struct parseCommandConf {
  std::function<void(const std::string& key, const Json::Value& reply)> callback;
  std::string key;
};

class ParseObject {
 public:
  static std::shared_ptr<ParseObject> create(const Json::Value& data, const std::string& className);

  Json::Value getData() const { return data_; }
  Json::Value get(const std::string& key) const;
  void set(const std::string& key, const Json::Value& value);
  void setData(const Json::Value& data) { data_ = data; }
  const std::string& className() const { return className_; }

  void save(const RequestCallback& callback);
  void retrive(const RequestCallback& callback);
  void remove(const RequestCallback& callback);

 private:
  ParseObject(Json::Value data, std::string className) : data_(std::move(data)), className_(std::move(className)) {}
  // "" when the row has no usable objectId.
  std::string rowUrl(bool usersForm) const;
  void _send(requestConf conf);

  Json::Value data_;
  std::string className_;
};

namespace util {
void send(requestConf conf);
void create(const Json::Value& fields, const std::string& className, const RequestCallback& callback);
void query(const Json::Value& conditions, const std::string& className, const RequestCallback& callback);
std::string urlencode(const std::string& text);
int64_t atoll(const std::string& text);
// Class names, function names, column names and objectIds: letters, digits and "_" only.
bool isSafeName(const std::string& name);
// An http(s) address without credentials, blanks or control characters; a trailing "/" is
// dropped. "" when the text is none of that.
std::string normalizeServerUrl(const std::string& text);
// The query string of a conditions object (sorted names, "&"-joined).
std::string queryString(const Json::Value& conditions);
}  // namespace util

struct BackendOptions {
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 15000;
  // The settings the client reads and writes ("sessionToken", "userid", row ids, …).
  std::function<engine::SettingsStore&()> settings;
};

class BackendClient final : public Client {
 public:
  explicit BackendClient(BackendOptions options);
  ~BackendClient() override;

  std::string send(const std::string& name, Json::Value params, const Callback& callback, bool sequenced) override;
  void set(const std::string& name, const Callback& callback) override;
  void reset(const std::string& name) override;
  void clear() override;

  // The installed client (null when none or another kind is installed).
  static BackendClient* current();

  engine::SettingsStore& settings() const { return options_.settings(); }
  engine::HttpClient& http() { return *http_; }
  uint64_t sequence() const { return seq_; }
  bool hasCallback(const std::string& key) const;
  // Sees every request as it leaves (method, URL, header lines, body): diagnostics and tests.
  using RequestObserver = std::function<void(const std::string& method, const std::string& url,
                                             const std::vector<std::string>& headers, const std::string& body)>;
  void setRequestObserver(RequestObserver observer) { observer_ = std::move(observer); }
  const RequestObserver& requestObserver() const { return observer_; }
  std::shared_ptr<ParseObject> cached(const std::string& className) const;
  void cache(const std::string& className, std::shared_ptr<ParseObject> object);

 private:
  struct Route;
  void deliver(const Route& route, const std::string& key, const Json::Value& reply);
  parseCommandConf makeRoute(const std::string& key, const Callback& callback);

  void login(const Json::Value& params, const parseCommandConf& route);
  void isLogin(const parseCommandConf& route);
  // accepted runs when the server signed the player in, before the session is flushed.
  void onLoginResponse(bool ok, const Json::Value& body, const parseCommandConf& route,
                       const std::function<void()>& accepted = {});
  void read(const Json::Value& params, const parseCommandConf& route);
  void save(Json::Value params, const parseCommandConf& route);
  void func(const Json::Value& params, const parseCommandConf& route);
  void logRow(Json::Value params, const parseCommandConf& route);
  void top(const Json::Value& params, const parseCommandConf& route);
  void rank(const Json::Value& params, const parseCommandConf& route);
  void forgetRowsOfAnotherAccount(const std::string& userid);

  // The player's one row of a class: the cached row, else the stored id (the setting named
  // after the class), else a query; a row is created only after a query that succeeded and
  // found none. `then` gets null when no row is known now (a failed or cut reply).
  using RowCallback = std::function<void(const std::shared_ptr<ParseObject>&)>;
  // A save builds its row from the stored id (it sends only its own members), a read prefers the
  // row it fetched before.
  void withRow(const std::string& table, bool storedFirst, const RowCallback& then);
  std::shared_ptr<ParseObject> knownRow(const std::string& table, bool storedFirst);
  void lookUpRow(const std::string& table, const std::string& userid, bool mayCreate);
  void adoptRow(const std::string& table, const std::shared_ptr<ParseObject>& row);
  void forgetRow(const std::string& table);
  void rowResolved(const std::string& table, const std::shared_ptr<ParseObject>& row);

  BackendOptions options_;
  std::unique_ptr<engine::HttpClient> http_;
  mutable std::mutex mutex_;
  std::map<std::string, Callback> _callbacks;
  // Bumped by clear() and, per key, by reset(): a route made before either never delivers.
  uint64_t epoch_ = 0;
  std::map<std::string, uint64_t> resets_;
  std::map<std::string, std::shared_ptr<ParseObject>> _pfos;
  // Per class, who waits for the look-up in flight: one query (and at most one create) at a time.
  std::map<std::string, std::vector<RowCallback>> resolving_;
  uint64_t seq_ = 0;
  RequestObserver observer_;
};

// Creates the client and hands it to nsparse::Parse::setClient.
std::shared_ptr<BackendClient> installBackend(BackendOptions options);

}  // namespace nsparse
