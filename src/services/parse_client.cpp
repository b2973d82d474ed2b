#include "services/parse_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <set>

#include <json/reader.h>
#include <json/writer.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/http_client.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"

namespace nsparse {
namespace {

// The client constructed last. The free functions in util and the ParseObject methods reach the
// settings and the HTTP client through it.
std::atomic<BackendClient*> g_current{nullptr};

// Members a row save never sends back: the server owns them.
constexpr const char* kServerOwned[] = {"objectId", "createdAt", "updatedAt", "sessionToken",
                                        "authData", "__type",    "ACL",       "className"};

// Dereferences the current client without a check, so a BackendClient must exist whenever a row is
// created or saved.
engine::SettingsStore& store() { return BackendClient::current()->settings(); }

std::string base() { return kPARSE_SERVER; }

// Returns null for text that is not JSON. Nesting deeper than the stack limit makes jsoncpp throw,
// and the catch turns that into the same null, so handlers need only test isObject.
Json::Value parseBody(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 256;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errs;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errs)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return root;
}

// The output contains line breaks and ends with one. JSON ignores them, but queryString has to
// percent-encode the text before it can go into a URL.
std::string styled(const Json::Value& v) {
  Json::StyledWriter writer;
  return writer.write(v);
}

// Headers are passed on as single "name:value" strings, where a line break would begin another
// header and a NUL could cut the text short.
bool hasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// A failure that never reached the network still answers later, on the game thread, like
// every other reply.
void failLater(const RequestCallback& callback) {
  if (!callback) return;
  // The callback is captured by value, because the caller's reference may be gone when the game
  // thread gets to it.
  engine::runOnGameThread([callback] { callback(false, Json::Value()); });
}

// Stops exceptions here, so that a throwing handler does not unwind into the HTTP client that
// invoked it.
void callSafely(const RequestCallback& callback, bool ok, const Json::Value& body, const std::string& url) {
  if (!callback) return;
  try {
    callback(ok, body);
  } catch (const std::exception& e) {
    engine::log("backend: handler of %s threw: %s", url.c_str(), e.what());
  } catch (...) {
    engine::log("backend: handler of %s threw", url.c_str());
  }
}

// Arrays, objects and null become an empty string, which isSafeName then refuses. Calling asString
// directly on an array or object would throw.
std::string text(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isNumeric() || v.isBool()) return v.asString();
  return {};
}

}  // namespace

// ---- util -----------------------------------------------------------------------------

namespace util {

// Gate for class names, row ids, columns and function names, which are put into URL paths and
// query keys unescaped. "Game_Data1" passes, while "a/b", "x?y" and the empty string do not.
bool isSafeName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Returns the address without its trailing slashes, or an empty string when it is refused. Because
// the slashes go first, a bare scheme with no host loses its own slashes and fails the prefix
// test.
std::string normalizeServerUrl(const std::string& raw) {
  std::string url = raw;
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string rest;
  if (url.rfind("http://", 0) == 0) rest = url.substr(7);
  else if (url.rfind("https://", 0) == 0) rest = url.substr(8);
  else return {};
  if (rest.empty() || rest[0] == '/') return {};
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {};
  // The host part ends at the first slash, question mark or hash, so an "@" further along in the
  // path is still accepted.
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string::npos) return {};  // credentials
  // A path appended after a query or fragment would become part of it instead of extending the
  // address.
  if (rest.find_first_of("?#") != std::string::npos) return {};
  return url;
}

// Encodes byte by byte, so a space becomes %20 and the two-byte UTF-8 character é becomes %c3%a9.
std::string urlencode(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Parses a leading number and ignores what follows: "12ab" gives 12 and "ab" gives 0.
int64_t atoll(const std::string& s) {
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int64_t>(v);  // strtoll saturates on overflow
}

// jsoncpp lists members in sorted order, so limit 5 and order "-score" give
// "limit=5&order=-score". Names are written as they are and must already be plain; an object such
// as "where" is turned into JSON and then encoded.
std::string queryString(const Json::Value& conditions) {
  std::string out;
  if (!conditions.isObject()) return out;
  for (const auto& name : conditions.getMemberNames()) {
    const Json::Value& v = conditions[name];
    std::string value;
    // The unsigned branch serves values above the signed 64-bit maximum, for which asInt64 would
    // throw.
    if (v.isIntegral()) value = v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64());
    else if (v.isString()) value = urlencode(v.asString());
    else value = urlencode(styled(v));
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

// Completes a request and starts it. An address or header it refuses is answered with a failure on
// a later game-thread turn, never from inside this call; with no client at all it only logs.
void send(requestConf conf) {
  BackendClient* client = BackendClient::current();
  if (!client) {
    engine::log("backend: no backend client; %s not sent", conf.url.c_str());
    return;
  }
  if (conf.url.rfind("http://", 0) != 0 && conf.url.rfind("https://", 0) != 0) {
    engine::log("backend: \"%s\" is not an http(s) address; request not sent", conf.url.c_str());
    failLater(conf.callback);
    return;
  }
  // Starts from the caller's headers, so the values set below replace any of the same name.
  Json::Value headers = conf.headers.isObject() ? conf.headers : Json::Value(Json::objectValue);
  headers["X-Parse-Application-Id"] = kPARSE_APPID;
  headers["Content-Type"] = "application/json";
  std::string token = client->settings().getString(keys::sessionToken, "");
  // Rows are owner-only, so every request of a signed-in player carries its session.
  if (!conf.withoutSession && (conf.url.find("/users/") != std::string::npos || !token.empty()))
    headers["X-Parse-Session-Token"] = token;
  engine::HttpRequest request;
  request.url = conf.url;
  static const engine::HttpRequest::Type types[] = {engine::HttpRequest::Type::Get, engine::HttpRequest::Type::Post,
                                                    engine::HttpRequest::Type::Put, engine::HttpRequest::Type::Delete};
  // method is an index: 0 is GET, 1 POST, 2 PUT and 3 DELETE. Any other number falls back to GET
  // instead of reading past the table.
  request.type = conf.method >= 0 && conf.method <= 3 ? types[conf.method] : engine::HttpRequest::Type::Get;
  for (const auto& name : headers.getMemberNames()) {
    std::string value = text(headers[name]);
    // A colon inside the name would move the point where the joined "name:value" is split.
    if (hasControl(name) || hasControl(value) || name.find(':') != std::string::npos) {
      engine::log("backend: header \"%s\" holds a line break or NUL; request to %s not sent", name.c_str(),
                  conf.url.c_str());
      failLater(conf.callback);
      return;
    }
    request.headers.push_back(name + ":" + value);
  }
  if (!conf.body.isNull()) request.body = styled(conf.body);
  // The observer sees the request exactly as it is about to be sent, session header included.
  if (const auto& observer = client->requestObserver()) {
    static const char* names[] = {"GET", "POST", "PUT", "DELETE"};
    observer(names[static_cast<int>(request.type)], request.url, request.headers, request.body);
  }
  auto callback = conf.callback;
  std::string url = conf.url;
  // The response arrives after conf is gone, so the lambda owns copies of the callback and the
  // address.
  client->http().send(std::move(request), [callback, url](const engine::HttpResponse& response) {
    // An empty or unparsable body reaches the callback as null even when succeed is true, so
    // handlers have to check the body as well as ok.
    Json::Value body = response.body.empty() ? Json::Value() : parseBody(response.body);
    callSafely(callback, response.succeed, body, url);
  });
}

void create(const Json::Value& fields, const std::string& className, const RequestCallback& callback) {
  if (!isSafeName(className)) {
    engine::log("backend: class name \"%s\" refused", className.c_str());
    failLater(callback);
    return;
  }
  requestConf conf;
  conf.url = base() + "/classes/" + className;
  conf.method = 1;
  conf.callback = callback;
  auto& s = store();
  const std::string userid = s.getString(keys::userid, "");
  if (userid.empty() || !isSafeName(userid)) {
    // A row without its owner would be readable and writable by everyone; a "users" row made
    // so would also be taken for the player's own user record from then on.
    engine::log("backend: no signed-in player; row in \"%s\" not created", className.c_str());
    failLater(callback);
    return;
  }
  if (className != "users") {
    Json::Value body = fields.isObject() ? fields : Json::Value(Json::objectValue);
    body["userid"] = userid;
    body["username"] = s.getString(keys::username, kPARSE_DEFAULT_LCNAME);
    body["lcname"] = s.getString(keys::lcname, kPARSE_DEFAULT_LCNAME);
    body["lcavatar"] = s.getString(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR);
    Json::Value acl(Json::objectValue);
    acl[userid]["read"] = true;
    acl[userid]["write"] = true;
    body["ACL"] = acl;
    conf.body = body;
  }
  send(std::move(conf));
}

void query(const Json::Value& conditions, const std::string& className, const RequestCallback& callback) {
  if (!isSafeName(className)) {
    engine::log("backend: class name \"%s\" refused", className.c_str());
    failLater(callback);
    return;
  }
  requestConf conf;
  conf.url = base() + "/classes/" + className + "?" + queryString(conditions);
  conf.callback = callback;
  send(std::move(conf));
}

}  // namespace util

// ---- ParseObject ----------------------------------------------------------------------

std::shared_ptr<ParseObject> ParseObject::create(const Json::Value& data, const std::string& className) {
  // Anything but an object is replaced by an empty one, since jsoncpp throws when a member is
  // looked up by name in an array or string.
  return std::shared_ptr<ParseObject>(
      new ParseObject(data.isObject() ? data : Json::Value(Json::objectValue), className));
}

Json::Value ParseObject::get(const std::string& key) const {
  return data_.isMember(key) ? data_[key] : Json::Value();
}

void ParseObject::set(const std::string& key, const Json::Value& value) { data_[key] = value; }

// Builds the row's address, or returns an empty string if the id or class name is not valid; _send
// turns that into a failure. Parse serves user records under /users/ID and other rows under
// /classes/NAME/ID.
std::string ParseObject::rowUrl(bool usersForm) const {
  std::string id = text(data_["objectId"]);
  if (!util::isSafeName(id) || !util::isSafeName(className_)) return {};
  if (usersForm) return base() + "/users/" + id;
  return base() + "/classes/" + className_ + "/" + id;
}

void ParseObject::save(const RequestCallback& callback) {
  requestConf conf;
  conf.url = rowUrl(className_ == "users");
  conf.method = 2;
  // A save the server refuses (a malformed column, a row of another player) says why in one
  // line; the caller goes on with its failure reply.
  conf.callback = [callback, className = className_](bool ok, const Json::Value& response) {
    if (!ok && response.isObject() && response["code"].isInt())
      engine::log("backend: the server refused the save to \"%s\" (code %d: %.200s)", className.c_str(),
                  response["code"].asInt(), text(response["error"]).c_str());
    if (callback) callback(ok, response);
  };
  Json::Value body = data_;
  for (const char* name : kServerOwned) body.removeMember(name);
  auto& s = store();
  body["userid"] = s.getString(keys::userid, "");
  body["lcname"] = s.getString(keys::lcname, kPARSE_DEFAULT_LCNAME);
  body["lcavatar"] = s.getString(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR);
  conf.body = body;
  _send(std::move(conf));
}

void ParseObject::retrive(const RequestCallback& callback) {
  requestConf conf;
  conf.url = rowUrl(text(data_["tablename"]) == "users");
  conf.callback = callback;
  _send(std::move(conf));
}

void ParseObject::remove(const RequestCallback& callback) {
  requestConf conf;
  conf.url = rowUrl(className_ == "users");
  conf.method = 3;
  conf.callback = callback;
  _send(std::move(conf));
}

// Single exit for row requests, so an unusable address is reported in one place and still answers
// the callback.
void ParseObject::_send(requestConf conf) {
  if (conf.url.empty()) {
    engine::log("backend: row of \"%s\" has no valid objectId; request not sent", className_.c_str());
    failLater(conf.callback);
    return;
  }
  util::send(std::move(conf));
}

// ---- BackendClient --------------------------------------------------------------------

struct BackendClient::Route {
  // A route records what was current when the request was made. This function, not the one
  // registered at reply time, is what deliver calls.
  Callback callback;
  // Value of epoch_ at the time of sending; clear raises epoch_ and so makes all earlier routes
  // stale.
  uint64_t epoch = 0;
  // Value of the key's reset counter at the time of sending; reset raises it for that key alone.
  uint64_t resetGeneration = 0;
};

BackendClient::BackendClient(BackendOptions options) : options_(std::move(options)) {
  // With no store supplied, the shared one is used. It is wrapped in a function, so it is not
  // fetched until someone asks for it.
  if (!options_.settings) options_.settings = []() -> engine::SettingsStore& { return engine::SettingsStore::shared(); };
  engine::HttpClient::Options http;
  http.connectTimeoutMs = options_.connectTimeoutMs;
  http.totalTimeoutMs = options_.totalTimeoutMs;
  // 8 MiB, or 8388608 bytes.
  http.maxResponseBytes = 8 * 1024 * 1024;
  http.maxRedirects = 0;  // a backend that redirects is misconfigured; never follow it with a session
  http_ = std::make_unique<engine::HttpClient>(http);
  // Published only once http_ exists, because util::send reaches http_ through current().
  g_current.store(this);
}

BackendClient::~BackendClient() {
  http_->shutdown();  // no response handler (which points here) runs after this
  BackendClient* self = this;
  // Clears the pointer only if it still names this object, so destroying an old client does not
  // unregister a newer one.
  g_current.compare_exchange_strong(self, nullptr);
}

BackendClient* BackendClient::current() { return g_current.load(); }

// A key registered with an empty function counts as having no callback.
bool BackendClient::hasCallback(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = _callbacks.find(key);
  return it != _callbacks.end() && static_cast<bool>(it->second);
}

std::shared_ptr<ParseObject> BackendClient::cached(const std::string& className) const {
  std::lock_guard lock(mutex_);
  auto it = _pfos.find(className);
  return it == _pfos.end() ? nullptr : it->second;
}

void BackendClient::cache(const std::string& className, std::shared_ptr<ParseObject> object) {
  std::lock_guard lock(mutex_);
  _pfos[className] = std::move(object);
}

// Replacing an entry does not redirect a request already sent, since its route carries its own
// callback. Registering an empty function mutes the key, because deliver requires a non-empty
// entry.
void BackendClient::set(const std::string& name, const Callback& callback) {
  std::lock_guard lock(mutex_);
  _callbacks[name] = callback;
}

// Erasing the entry is not enough: if the same name were sent again, a late reply to the earlier
// request would find the new entry. The raised counter marks that reply as stale.
void BackendClient::reset(const std::string& name) {
  std::lock_guard lock(mutex_);
  _callbacks.erase(name);
  ++resets_[name];
}

// Numbering restarts, so a key such as "pf_read1" comes up again. The raised epoch keeps a reply
// meant for the old "pf_read1" from reaching the new one.
void BackendClient::clear() {
  std::lock_guard lock(mutex_);
  seq_ = 0;
  _callbacks.clear();
  ++epoch_;
}

parseCommandConf BackendClient::makeRoute(const std::string& key, const Callback& callback) {
  Route route;
  route.callback = callback;
  {
    std::lock_guard lock(mutex_);
    route.epoch = epoch_;
    // operator[] creates the counter at 0 for a key that was never reset.
    route.resetGeneration = resets_[key];
  }
  parseCommandConf conf;
  conf.key = key;
  conf.callback = [this, route](const std::string& k, const Json::Value& reply) { deliver(route, k, reply); };
  return conf;
}

// Calls the route's callback if its key is still registered and neither counter has moved since
// the request. The lock is released before the call, because a callback may well use send, set or
// reset, which take the same mutex.
void BackendClient::deliver(const Route& route, const std::string& key, const Json::Value& reply) {
  {
    std::lock_guard lock(mutex_);
    auto it = _callbacks.find(key);
    if (it == _callbacks.end() || !it->second) return;
    if (route.epoch != epoch_) return;
    auto r = resets_.find(key);
    // A key without a counter counts as zero resets, matching what makeRoute recorded.
    if ((r == resets_.end() ? 0 : r->second) != route.resetGeneration) return;
  }
  if (!route.callback) return;
  try {
    route.callback(reply);
  } catch (const std::exception& e) {
    engine::log("backend: callback for \"%s\" threw: %s", key.c_str(), e.what());
  } catch (...) {
    engine::log("backend: callback for \"%s\" threw", key.c_str());
  }
}

std::string BackendClient::send(const std::string& name, Json::Value params, const Callback& callback,
                                bool sequenced) {
  std::string key = name;
  {
    std::lock_guard lock(mutex_);
    if (sequenced) key += std::to_string(++seq_);
    _callbacks[key] = callback;
  }
  parseCommandConf route = makeRoute(key, callback);
  if (!params.isNull() && !params.isObject()) {
    engine::log("backend: parameters of \"%s\" are not an object; ignored", name.c_str());
    params = Json::Value(Json::objectValue);
  }
  if (name == "pf_login") login(params, route);
  else if (name == "pf_islogin") isLogin(route);
  else if (name == "pf_read") read(params, route);
  else if (name == "pf_save") save(std::move(params), route);
  else if (name == "pf_func") func(params, route);
  else if (name == "pf_log") logRow(std::move(params), route);
  else if (name == "pf_top") top(params, route);
  else if (name == "pf_rank") rank(params, route);
  return key;
}

namespace {

// Common reply shape, where status 0 means success and 1 failure.
Json::Value status(int s) {
  Json::Value v(Json::objectValue);
  v["status"] = s;
  return v;
}

std::string lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Type 1 signs in as a guest by device identifier, type 2 through a Facebook connection made by
// the host. Each posts authData to /users, where Parse either finds the account tied to it or
// creates one. A missing or non-integer type counts as 0, which is logged and sends nothing.
void BackendClient::login(const Json::Value& params, const parseCommandConf& route) {
  int type = params["type"].isInt() ? params["type"].asInt() : 0;
  auto& s = settings();
  // Folded to lower case and stored back below, so later logins send the same spelling of the
  // identifier.
  std::string uuid = lowered(s.getString(keys::uuid, ""));
  auto bodyWith = [&](const Json::Value& authData, const std::string& fbid, const std::string& fbname,
                      const std::string& fbemail) {
    Json::Value body(Json::objectValue);
    body["authData"] = authData;
    body["lcavatar"] = kPARSE_DEFAULT_LCAVATAR;
    body["lcname"] = kPARSE_DEFAULT_LCNAME;
    body["platform"] = kAPP_STORE;
    body["fbid"] = fbid;
    body["fbname"] = fbname;
    body["fbemail"] = fbemail;
    // The user record saves "fblinked" as an integer; a boolean here would fix the column as
    // Boolean and refuse every later user save.
    body["fblinked"] = fbid.empty() ? 0 : 1;
    return body;
  };
  // accepted is optional work handed on to onLoginResponse, which runs it only for a valid login.
  // The lambda holds this and the route by value because the reply arrives after login has
  // returned.
  auto post = [this, route](Json::Value body, std::function<void()> accepted = {}) {
    requestConf conf;
    conf.url = base() + "/users";
    conf.method = 1;
    conf.body = std::move(body);
    // Otherwise the token of the player signed in before would travel with the request that signs
    // in the next one.
    conf.withoutSession = true;
    conf.callback = [this, route, accepted](bool ok, const Json::Value& response) {
      onLoginResponse(ok, response, route, accepted);
    };
    util::send(std::move(conf));
  };
  if (type == 1) {
    if (uuid.empty()) {
      engine::log("backend: guest login without a device identifier");
      Json::Value reply = status(1);
      route.callback(route.key, reply);
      return;
    }
    s.setString(keys::uuid, uuid);
    s.flush();
    Json::Value auth(Json::objectValue);
    // Gives {"anonymous":{"id":...}}, the form Parse expects for its anonymous provider.
    auth["anonymous"]["id"] = uuid;
    // A Facebook id stored earlier goes along with a guest login, so the fblinked sent is then 1,
    // not 0.
    post(bodyWith(auth, s.getString(keys::fbid, ""), s.getString(keys::fbname, ""), s.getString("fbemail", "")));
  } else if (type == 2) {
    // A caller that pays for the connection writes "fblinked" itself, with the reward.
    const bool callerLinks = params["linkedByCaller"].isBool() && params["linkedByCaller"].asBool();
    // The id and token come from the host, so the server is contacted only from inside this reply.
    // The helper lambdas are captured by value, as login's locals may be gone by then.
    Dispather::send("fbConnect4LC", Json::Value(), [this, post, bodyWith, callerLinks](const Json::Value& reply) {
      const Json::Value r = reply.isObject() ? reply : Json::Value(Json::objectValue);
      std::string fbid = text(r["fbid"]), fbname = text(r["fbname"]), fbemail = text(r["fbemail"]);
      Json::Value auth(Json::objectValue);
      auth["facebook"]["id"] = fbid;
      auth["facebook"]["access_token"] = text(r["fbtoken"]);
      auth["facebook"]["expiration_date"] = text(r["fbexpire"]);
      // The account is kept only once the server accepts it, flushed with the session: a
      // refused login must not read as connected ever after.
      post(bodyWith(auth, fbid, fbname, fbemail), [this, fbid, fbname, fbemail, callerLinks] {
        auto& st = settings();
        st.setString(keys::fbid, fbid);
        st.setString(keys::fbname, fbname);
        st.setString("fbemail", fbemail);
        if (!callerLinks) st.setInt(keys::fblinked, fbid.empty() ? 0 : 1);
      });
    });
  } else {
    engine::log("backend: login type %d is unknown; nothing sent", type);
  }
}

// Asks the server whose session the stored token is and handles the answer like a login, which
// refreshes the stored session and user row. Without a token it answers status 1 at once and sends
// nothing.
void BackendClient::isLogin(const parseCommandConf& route) {
  std::string token = settings().getString(keys::sessionToken, "");
  if (token.empty()) {
    route.callback(route.key, status(1));
    return;
  }
  requestConf conf;
  conf.url = base() + "/users/me";
  conf.headers["X-Parse-Session-Token"] = token;
  conf.callback = [this, route](bool ok, const Json::Value& body) { onLoginResponse(ok, body, route); };
  util::send(std::move(conf));
}

// Settings keep row ids under their class names, so ids left by another player would make save
// write to rows the new player does not own. Nothing happens on a first login or when the same
// player returns. It compares against the stored userid, so it must run before the new one is
// written.
void BackendClient::forgetRowsOfAnotherAccount(const std::string& userid) {
  auto& s = settings();
  std::string previous = s.getString(keys::userid, "");
  if (previous.empty() || previous == userid) return;
  std::map<std::string, std::shared_ptr<ParseObject>> dropped;
  {
    std::lock_guard lock(mutex_);
    // Swapping takes the rows out under the lock; the settings are then written without holding
    // it.
    dropped.swap(_pfos);
  }
  // These two are blanked even if they were not cached, since an id may have been stored by an
  // earlier run.
  std::set<std::string> classes = {"GameData", "users"};
  for (const auto& [name, row] : dropped) classes.insert(name);
  for (const auto& name : classes) {
    if (!s.getString(name, "").empty()) s.setString(name, "");
  }
  engine::log("backend: signed in as another account; row ids of the previous one forgotten");
}

// Shared end of login and isLogin. A valid reply updates the settings, caches and saves the user
// row and answers status 0 with the user; anything else answers status 1, with the code added when
// the session is dead.
void BackendClient::onLoginResponse(bool ok, const Json::Value& body, const parseCommandConf& route,
                                    const std::function<void()>& accepted) {
  Json::Value reply = status(1);
  // The objectId becomes the stored userid, used later in ACLs and queries, so a malformed one is
  // refused here before anything is written.
  const bool shaped = body.isObject() && body["sessionToken"].isString() && !body["sessionToken"].asString().empty() &&
                      body["objectId"].isString() && util::isSafeName(body["objectId"].asString());
  if (ok && shaped) {
    auto& s = settings();
    std::string userid = body["objectId"].asString();
    // The order matters: this still needs the previous userid in the settings, and accepted has to
    // come before flush so that its values are written out together with the session.
    forgetRowsOfAnotherAccount(userid);
    if (accepted) accepted();
    s.setString(keys::sessionToken, body["sessionToken"].asString());
    s.setString(keys::userid, userid);
    s.flush();
    Json::Value data = body;
    if (!data.isMember("lcavatar")) data["lcavatar"] = kPARSE_DEFAULT_LCAVATAR;
    if (!data.isMember("lcname")) data["lcname"] = kPARSE_DEFAULT_LCNAME;
    data["platform"] = kAPP_STORE;
    data.removeMember("authDataResponse");
    auto row = ParseObject::create(data, "users");
    cache("users", row);
    // Writes the filled-in defaults back to the server. It relies on the token and userid stored
    // above, which util::send and save read from the settings. No callback is given, so a failed
    // save does not change the login reply.
    row->save({});
    Json::Value user = row->getData();
    user["userid"] = userid;
    reply["user"] = user;
    reply["status"] = 0;
  } else if (ok) {
    engine::log("backend: login reply has no session token or objectId");
  } else if (body.isObject() && body["code"].isInt() && body["code"].asInt() == 209) {
    // The session was revoked or expired: it will never work again.
    settings().setString(keys::sessionToken, "");
    settings().flush();
    reply["code"] = 209;
  }
  route.callback(route.key, reply);
}

namespace {

int errorCode(const Json::Value& body) {
  return body.isObject() && body["code"].isInt() ? body["code"].asInt() : 0;
}

// Parse's "object not found" and "duplicate value".
constexpr int kObjectNotFound = 101;
constexpr int kDuplicateValue = 137;

}  // namespace

std::shared_ptr<ParseObject> BackendClient::knownRow(const std::string& table, bool storedFirst) {
  std::string storedId = settings().getString(table, "");
  const bool stored = !storedId.empty() && util::isSafeName(storedId);
  if (!storedFirst || !stored)
    if (auto row = cached(table)) return row;
  if (!stored) return nullptr;
  Json::Value data(Json::objectValue);
  data["tablename"] = table;
  data["objectId"] = storedId;
  auto row = ParseObject::create(data, table);
  cache(table, row);
  return row;
}

void BackendClient::withRow(const std::string& table, bool storedFirst, const RowCallback& then) {
  if (auto row = knownRow(table, storedFirst)) {
    then(row);
    return;
  }
  const std::string userid = settings().getString(keys::userid, "");
  if (userid.empty() || !util::isSafeName(userid)) {
    engine::log("backend: no signed-in player; row in \"%s\" not looked up or created", table.c_str());
    then(nullptr);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto& waiting = resolving_[table];
    waiting.push_back(then);
    if (waiting.size() > 1) return;  // the look-up in flight answers this one too
  }
  lookUpRow(table, userid, true);
}

void BackendClient::adoptRow(const std::string& table, const std::shared_ptr<ParseObject>& row) {
  cache(table, row);
  // Kept across launches: a later read or save must find this row, never make another.
  settings().setString(table, text(row->get("objectId")));
  settings().flush();
}

void BackendClient::forgetRow(const std::string& table) {
  {
    std::lock_guard lock(mutex_);
    _pfos.erase(table);
  }
  if (!settings().getString(table, "").empty()) {
    settings().setString(table, "");
    settings().flush();
  }
}

void BackendClient::rowResolved(const std::string& table, const std::shared_ptr<ParseObject>& row) {
  std::vector<RowCallback> waiting;
  {
    std::lock_guard lock(mutex_);
    waiting.swap(resolving_[table]);
  }
  for (const auto& then : waiting) then(row);
}

void BackendClient::lookUpRow(const std::string& table, const std::string& userid, bool mayCreate) {
  Json::Value conditions(Json::objectValue);
  conditions["where"]["userid"] = userid;
  util::query(conditions, table, [this, table, userid, mayCreate](bool ok, const Json::Value& body) {
    if (settings().getString(keys::userid, "") != userid) {
      rowResolved(table, nullptr);  // another account signed in meanwhile
      return;
    }
    if (!ok || !body.isObject() || !body["results"].isArray()) {
      if (ok) engine::log("backend: query of \"%s\" answered without a \"results\" array", table.c_str());
      else engine::log("backend: the row of \"%s\" could not be looked up; none is created now", table.c_str());
      rowResolved(table, nullptr);
      return;
    }
    // Rows left twice by older versions: the one written last holds the latest save.
    const Json::Value* latest = nullptr;
    for (const auto& r : body["results"]) {
      if (!r.isObject() || !r["objectId"].isString() || !util::isSafeName(r["objectId"].asString())) continue;
      if (!latest || text(r["updatedAt"]) > text((*latest)["updatedAt"])) latest = &r;
    }
    if (latest) {
      if (body["results"].size() > 1)
        engine::log("backend: %u rows of \"%s\" for this player; the latest is used", body["results"].size(),
                    table.c_str());
      auto row = ParseObject::create(*latest, table);
      adoptRow(table, row);
      rowResolved(table, row);
      return;
    }
    if (!body["results"].empty() || !mayCreate) {
      rowResolved(table, nullptr);
      return;
    }
    util::create(Json::Value(Json::objectValue), table, [this, table, userid](bool created, const Json::Value& r) {
      if (created && r.isObject() && r["objectId"].isString() && util::isSafeName(r["objectId"].asString())) {
        auto row = ParseObject::create(r, table);
        adoptRow(table, row);
        rowResolved(table, row);
      } else if (!created && errorCode(r) == kDuplicateValue) {
        // The player has a row after all (made by another device or launch): use it.
        engine::log("backend: the server already holds a \"%s\" row for this player; it is used", table.c_str());
        lookUpRow(table, userid, false);
      } else {
        rowResolved(table, nullptr);
      }
    });
  });
}

void BackendClient::read(const Json::Value& params, const parseCommandConf& route) {
  std::string table = text(params["tablename"]);
  if (!util::isSafeName(table)) {
    engine::log("backend: read of class \"%s\" refused", table.c_str());
    route.callback(route.key, Json::Value());
    return;
  }
  auto fetch = std::make_shared<std::function<void(const std::shared_ptr<ParseObject>&, bool)>>();
  // Weak inside itself (no cycle); the reply handler holds it while a request is out.
  std::weak_ptr<std::function<void(const std::shared_ptr<ParseObject>&, bool)>> weak = fetch;
  *fetch = [this, route, table, weak](const std::shared_ptr<ParseObject>& row, bool mayLookAgain) {
    if (!row) {
      route.callback(route.key, Json::Value());
      return;
    }
    auto self = weak.lock();
    row->retrive([this, route, table, row, self, mayLookAgain](bool ok, const Json::Value& body) {
      if (ok && body.isObject()) {
        row->setData(body);
        route.callback(route.key, body);
      } else if (mayLookAgain && errorCode(body) == kObjectNotFound) {
        engine::log("backend: the stored \"%s\" row is gone; looking the player's row up again", table.c_str());
        forgetRow(table);
        withRow(table, false, [self](const std::shared_ptr<ParseObject>& found) { (*self)(found, false); });
      } else {
        route.callback(route.key, Json::Value());
      }
    });
  };
  withRow(table, false, [fetch](const std::shared_ptr<ParseObject>& row) { (*fetch)(row, true); });
}

void BackendClient::save(Json::Value params, const parseCommandConf& route) {
  std::string table = text(params["tablename"]);
  if (table == "user") {
    table = "users";
    params["tablename"] = table;
  }
  if (!util::isSafeName(table)) {
    engine::log("backend: save to class \"%s\" refused", table.c_str());
    route.callback(route.key, status(1));
    return;
  }
  // Before any login there is no row of the player's to write to: a save then would make a
  // stray row and remember its id for every later save of the device.
  const std::string userid = settings().getString(keys::userid, "");
  if (userid.empty() || !util::isSafeName(userid) || settings().getString(keys::sessionToken, "").empty()) {
    engine::log("backend: no signed-in player; save to \"%s\" refused", table.c_str());
    route.callback(route.key, status(1));
    return;
  }
  auto write = [this, route, params, table](const std::shared_ptr<ParseObject>& row) {
    if (!row) {
      // No row known: creating one now could add a second row beside one a failed read missed.
      route.callback(route.key, status(1));
      return;
    }
    for (const auto& name : params.getMemberNames()) row->set(name, params[name]);
    row->save([this, route, table](bool ok, const Json::Value& body) {
      if (!ok && table != "users" && errorCode(body) == kObjectNotFound) forgetRow(table);
      route.callback(route.key, status(ok ? 0 : 1));
    });
  };
  if (table != "users") {
    withRow(table, true, write);
    return;
  }
  if (const std::string storedId = settings().getString(table, ""); !storedId.empty() && storedId != userid) {
    // Left by a save made before any login (a row no one owns): the account is the user row.
    engine::log("backend: the stored \"users\" row is not the signed-in account; forgotten");
    settings().setString(table, "");
    settings().flush();
  }
  if (auto row = knownRow(table, true)) {
    write(row);
    return;
  }
  // The player's user row is the signed-in account itself (a new process before its login
  // check has none cached); a row made in a class of that name would be no one's.
  Json::Value data(Json::objectValue);
  data["tablename"] = table;
  data["objectId"] = userid;
  auto row = ParseObject::create(data, table);
  cache(table, row);
  write(row);
}

// Calls a cloud function with "parms" as its arguments, or an empty object if they are absent.
// Parse wraps the return value in "result"; a reply without that member counts as a failure.
void BackendClient::func(const Json::Value& params, const parseCommandConf& route) {
  std::string method = text(params["method"]);
  if (!util::isSafeName(method)) {
    engine::log("backend: cloud function name \"%s\" refused", method.c_str());
    route.callback(route.key, status(1));
    return;
  }
  requestConf conf;
  conf.url = base() + "/functions/" + method;
  conf.method = 1;
  conf.body = params.isMember("parms") ? params["parms"] : Json::Value(Json::objectValue);
  conf.callback = [route](bool ok, const Json::Value& body) {
    if (ok && body.isObject() && body.isMember("result")) {
      Json::Value reply = status(0);
      reply["result"] = body["result"];
      route.callback(route.key, reply);
    } else {
      route.callback(route.key, status(1));
    }
  };
  util::send(std::move(conf));
}

void BackendClient::logRow(Json::Value params, const parseCommandConf& route) {
  std::string table = text(params["tablename"]);
  params["platform"] = kAPP_STORE;
  const std::string orderId = text(params["orderId"]);
  util::create(params, table, [route, table, orderId](bool ok, const Json::Value& body) {
    auto reply = [route](int code, bool own = false) {
      Json::Value r = status(code < 0 ? 0 : 1);
      if (code > 0) r["code"] = code;
      if (own) r["own"] = true;
      route.callback(route.key, r);
    };
    const int code = body.isObject() && body["code"].isInt() ? body["code"].asInt() : 0;
    if (ok) {
      reply(-1);
    } else if (code == 137 && !orderId.empty()) {
      // The order is held already; "own" tells the caller it is this player's row (a resend
      // whose first answer was lost) rather than another's.
      Json::Value conditions(Json::objectValue);
      conditions["where"]["orderId"] = orderId;
      conditions["limit"] = 1;
      util::query(conditions, table, [reply](bool found, const Json::Value& rows) {
        if (!found || !rows.isObject() || !rows["results"].isArray()) reply(0);
        else reply(137, !rows["results"].empty());
      });
    } else {
      if (code) engine::log("backend: the server refused the \"%s\" row (code %d: %.200s)", table.c_str(), code,
                            text(body["error"]).c_str());
      reply(code);
    }
  });
}

// Lists rows by a column, highest first: "score" is sent as order "-score". Failure uses the same
// reply shape with an empty "objects", so callers can read the list either way.
void BackendClient::top(const Json::Value& params, const parseCommandConf& route) {
  std::string table = text(params["tablename"]);
  std::string column = text(params["orderby"]);
  auto failed = [route, table] {
    Json::Value reply(Json::objectValue);
    reply["objects"] = Json::Value(Json::arrayValue);
    reply["tablename"] = table;
    route.callback(route.key, reply);
  };
  if (!util::isSafeName(column)) {
    engine::log("backend: order column \"%s\" refused", column.c_str());
    // A bad column is answered at once, whereas a bad class name is refused inside util::query and
    // answered later.
    failed();
    return;
  }
  Json::Value conditions(Json::objectValue);
  conditions["order"] = "-" + column;
  conditions["limit"] = params["limit"].isIntegral() ? params["limit"].asInt64() : 0;
  util::query(conditions, table, [route, table, failed](bool ok, const Json::Value& body) {
    if (!ok || !body.isObject() || !body["results"].isArray()) {
      failed();
      return;
    }
    Json::Value reply(Json::objectValue);
    reply["objects"] = body["results"];
    reply["tablename"] = table;
    route.callback(route.key, reply);
  });
}

// Computes a rank by counting the rows whose column is at least the given value. With 90, 70 and
// 50 on the server, a value of 70 matches two rows and gives rank 2. A failure gives -1, which no
// count can be.
void BackendClient::rank(const Json::Value& params, const parseCommandConf& route) {
  std::string table = text(params["tablename"]);
  std::string column = text(params["orderby"]);
  auto answer = [route](int64_t rank) {
    Json::Value reply(Json::objectValue);
    reply["rank"] = static_cast<Json::Int64>(rank);
    route.callback(route.key, reply);
  };
  if (!util::isSafeName(column)) {
    engine::log("backend: rank column \"%s\" refused", column.c_str());
    answer(-1);
    return;
  }
  const Json::Value& v = params[column];
  // Stays 0 when the parameter is missing or is neither text nor a whole number that fits 64 bits.
  int64_t value = 0;
  if (v.isString()) value = util::atoll(v.asString());
  else if (v.isIntegral() && v.isInt64()) value = v.asInt64();
  Json::Value conditions(Json::objectValue);
  conditions["where"][column]["$gte"] = static_cast<Json::Int64>(value);
  // With count set and limit 0, Parse returns the number of matches without sending the rows.
  conditions["count"] = 1;
  conditions["limit"] = 0;
  util::query(conditions, table, [answer](bool ok, const Json::Value& body) {
    if (ok && body.isObject() && body["count"].isIntegral()) answer(body["count"].asInt64());
    else answer(-1);
  });
}

std::shared_ptr<BackendClient> installBackend(BackendOptions options) {
  // The constructor already makes this the current client for util; setClient then routes the
  // bridge messages to it. Ownership is shared, so the client lives until both Parse and the
  // caller have let go.
  auto client = std::make_shared<BackendClient>(std::move(options));
  Parse::setClient(client);
  return client;
}

}  // namespace nsparse
