/*
 * Carries named JSON messages between the game and the host, and answers the host's synchronous
 * requests. An outgoing send registers its reply callback, wraps name and parameters in an
 * envelope and hands the text to the current channel. An incoming envelope is parsed and checked,
 * shown to the observer and the pre-callback on the calling thread, then queued for the game
 * thread, where the reply callback is looked up. Shared state sits behind small mutexes, and
 * callbacks, channel, observer and provider are copied out first, so they run with no lock held
 * and may call back in.
 */
#include "services/dispather.h"

#include <exception>
#include <sstream>
#include <utility>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "services/host_channel.h"
#include "services/parse.h"
#include "services/scrambler.h"

Dispather::Table Dispather::_callbacks;
Dispather::Table Dispather::PRE_CALLBACKS;
std::atomic<uint64_t> Dispather::seq_{0};

namespace {

// Guards currentHost(). These accessors hold function-local statics, built on first use, so code
// running during static initialisation elsewhere can already call them.
std::mutex& hostMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HostChannel>& currentHost() {
  static std::shared_ptr<HostChannel> host;
  return host;
}
std::mutex& inboundMutex() {
  static std::mutex m;
  return m;
}
Dispather::InboundObserver& inboundObserver() {
  // Allocated and never deleted, so no destructor runs at exit while a host thread may still be
  // reading it.
  static auto* observer = new Dispather::InboundObserver();
  return *observer;
}
std::mutex& pluginsMutex() {
  static std::mutex m;
  return m;
}
std::function<std::string()>& pluginsProvider() {
  static std::function<std::string()> provider;
  return provider;
}

// Callbacks belong to screens; whatever they throw stops at the bridge.
void invoke(const Dispather::Callback& callback, const Json::Value& params, const std::string& key, const char* where) {
  // An exception let through here would unwind into the host thread for a pre-callback, or into
  // the game thread's queue for a reply.
  try {
    callback(params);
  } catch (const std::exception& e) {
    engine::log("bridge: %s for \"%s\" threw: %s", where, key.c_str(), e.what());
  } catch (...) {
    engine::log("bridge: %s for \"%s\" threw", where, key.c_str());
  }
}

// A member read as text, the way the host means it: numbers and flags in their JSON spelling,
// arrays and objects (which have none) as "".
std::string scalarText(const Json::Value& v) {
  if (v.isString() || v.isNumeric() || v.isBool()) return v.asString();
  return {};
}

// The suffix that leads a reply back to its sequenced send: {"seq": "3"} and {"seq": 3} both give
// "3". The object test comes first because jsoncpp refuses member access on other kinds of value;
// without a "seq" the key stays the bare name.
std::string seqText(const Json::Value& params) {
  if (!params.isObject() || !params.isMember("seq")) return {};
  return scalarText(params["seq"]);
}

}  // namespace

void Dispather::Table::set(const std::string& key, Callback callback) {
  std::lock_guard lock(mutex_);
  // The last registration under a key wins; an empty callback is stored too and counts as present.
  map_[key] = std::move(callback);
}
void Dispather::Table::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  map_.erase(key);
}
void Dispather::Table::clear() {
  std::lock_guard lock(mutex_);
  map_.clear();
}
bool Dispather::Table::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return map_.count(key) != 0;
}
// Copies under the lock, so the caller can run the callback after release, and that callback may
// itself set or erase entries without deadlock. An empty optional means no entry, which differs
// from an entry holding an empty callback.
std::optional<Dispather::Callback> Dispather::Table::find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}
size_t Dispather::Table::size() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}
std::vector<std::string> Dispather::Table::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(map_.size());
  for (const auto& [k, v] : map_) out.push_back(k);
  return out;
}

std::string Dispather::send(const std::string& name, Json::Value params, const Callback& callback, bool sequenced) {
  // Names that Parse accepts leave here, so nothing is registered in _callbacks and _seq_ is not
  // advanced for them.
  if (nsparse::Parse::canAccept(name)) return nsparse::Parse::send(name, std::move(params), callback, sequenced);
  if (!params.isNull() && !params.isObject()) {
    engine::log("bridge: parameters of \"%s\" are not an object; sent without parameters", name.c_str());
    params = Json::Value();
  }
  std::string key = name;
  if (sequenced) {
    std::string seq = std::to_string(++seq_);
    // Null parameters turn into an object on this assignment. The first sequenced "buy" after
    // start or clear() carries "seq": "1" and is registered as "buy1", so several requests of one
    // name can wait side by side.
    params["seq"] = seq;
    key += seq;
  }
  // Registered before sending, since the host may answer from another thread before _send returns.
  // Without a sequence number this replaces whatever the name held, even when the new callback is
  // empty.
  _callbacks.set(key, callback);
  _send(name, params);
  return key;
}

std::string Dispather::envelope(const std::string& name, const Json::Value& params) {
  Json::Value root(Json::objectValue);
  root["calling_method_name"] = name;
  // Null parameters leave the member out altogether, which receiveEnvelope on the way in reads as
  // null again.
  if (!params.isNull()) root["calling_method_params"] = params;
  Json::StyledWriter writer;
  return writer.write(root);
}

void Dispather::_send(const std::string& name, const Json::Value& params) {
  if (name.empty()) return;
  // The local shared pointer keeps the channel alive through deliver() even if setHostChannel
  // replaces it meanwhile.
  auto host = hostChannel();
  if (!host) return;  // no host shell: dropped, the callback stays registered
  std::string text = envelope(name, params);
  try {
    host->deliver(text);
  } catch (const std::exception& e) {
    engine::log("bridge: host refused \"%s\": %s", name.c_str(), e.what());
  } catch (...) {
    engine::log("bridge: host refused \"%s\"", name.c_str());
  }
}

void Dispather::setInboundObserver(InboundObserver observer) {
  std::lock_guard lock(inboundMutex());
  inboundObserver() = std::move(observer);
}

void Dispather::receive(const std::string& name, const Json::Value& params) {
  if (name.empty()) return;
  InboundObserver observer;
  {
    std::lock_guard lock(inboundMutex());
    observer = inboundObserver();
  }
  // Opened before the observer runs and held until return, so what the observer, the pre-callback
  // and the reply post stays together.
  engine::GameThreadQueue::Batch batch;
  if (observer) {
    // Starts as false so that an observer that throws drops the message.
    bool deliver = false;
    try {
      deliver = observer(name, params);
    } catch (...) {
      engine::log("bridge: the inbound observer failed on \"%s\"; dropped", name.c_str());
    }
    if (!deliver) return;
  }
  // Looked up by the bare name, without the sequence number, and run to its end before the reply
  // is queued.
  if (auto pre = PRE_CALLBACKS.find(name)) invoke(*pre, params, name, "pre-callback");
  // Must be built as send() builds it: "buy" with "seq" "3" gives "buy3". The entry is not removed
  // after a reply, so a later message with the same key reaches the callback again.
  std::string key = name + seqText(params);
  // The look-up happens on the game thread, so a reply queued before clear() or reset()
  // cannot reach a callback that belonged to a screen already gone.
  engine::runOnGameThread([key, params]() {
    if (auto callback = _callbacks.find(key)) {
      // Sends without a callback register an empty one; calling that would throw, so it is skipped
      // quietly.
      if (*callback) invoke(*callback, params, key, "callback");
    }
  });
}

Json::Value Dispather::parse(const std::string& text, std::string* error) {
  // One reader per thread: building it costs more than parsing a typical envelope.
  thread_local std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    // Nesting beyond this depth makes jsoncpp throw instead of exhausting the stack; the catch
    // below turns that into an ordinary failure with its text in errs.
    builder["stackLimit"] = 256;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  Json::Value root;
  std::string errs;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &errs);
  } catch (const std::exception& e) {
    errs = e.what();
  }
  // On success error is left untouched. The valid text "null" also returns a null value, so only
  // the error text tells it from a failure.
  if (!ok) {
    if (error) *error = errs;
    return Json::Value();
  }
  return root;
}

void Dispather::receiveEnvelope(const std::string& text) {
  std::string error;
  Json::Value root = parse(text, &error);
  if (root.isNull()) {
    // Parser messages span several lines; the first is enough for the log. With no newline, find
    // gives npos and substr keeps the whole text.
    auto firstLine = error.substr(0, error.find('\n'));
    engine::log("root is null: host envelope of %zu bytes is not JSON (%s)", text.size(), firstLine.c_str());
    return;
  }
  if (!root.isObject()) {
    engine::log("bridge: host envelope is not an object; dropped");
    return;
  }
  const Json::Value& name = root["calling_method_name"];
  if (!name.isString() || name.asString().empty()) {
    engine::log("bridge: host envelope without \"calling_method_name\"; dropped");
    return;
  }
  Json::Value params = root.get("calling_method_params", Json::Value());
  if (!params.isNull() && !params.isObject()) {
    engine::log("bridge: parameters of host message \"%s\" are not an object; delivered as null",
                name.asCString());
    // Unlike a missing name, bad parameters don't lose the message: [1, 2] arrives as null and the
    // callback still runs.
    params = Json::Value();
  }
  receive(name.asString(), params);
}

// Registered on both sides, so the callback is found whichever way messages of this name travel;
// reset() and clear() undo both.
void Dispather::set(const std::string& name, const Callback& callback) {
  _callbacks.set(name, callback);
  nsparse::Parse::set(name, callback);
}

void Dispather::reset(const std::string& name) {
  _callbacks.erase(name);
  nsparse::Parse::reset(name);
}

void Dispather::clear() {
  // Numbering restarts, so the next sequenced send gets 1. PRE_CALLBACKS, the observer, the
  // channel and the plugins provider survive a clear.
  seq_ = 0;
  _callbacks.clear();
  nsparse::Parse::clear();
}

uint64_t Dispather::sequence() { return seq_.load(); }

std::string Dispather::cpp2n(const Json::Value& request) {
  if (!request.isObject()) return {};
  std::string method = scalarText(request["method"]);
  if (method == "plugins") {
    std::function<std::string()> provider;
    {
      std::lock_guard lock(pluginsMutex());
      // Copied so that the provider runs unlocked and may use the bridge, even install another
      // provider.
      provider = pluginsProvider();
    }
    if (!provider) {
      engine::log("bridge: \"plugins\" requested before start-up installed its provider");
      return {};
    }
    try {
      return provider();
    } catch (...) {
      engine::log("bridge: preparing \"plugins\" failed");
      return {};
    }
  }
  if (method == "jiemi") {
    return bridge::flipLowBits(scalarText(request["data"]));
  }
  // Any other method name is echoed back: {"method": "ping"} answers "ping", and a request without
  // "method" answers "".
  return method;
}

// Text that fails to parse becomes null, which the overload above answers with "".
std::string Dispather::cpp2n(const std::string& text) { return cpp2n(parse(text)); }

namespace {
std::vector<std::function<void()>>& pluginsWaiters() {
  static std::vector<std::function<void()>> waiters;
  return waiters;
}
}  // namespace

void Dispather::setPluginsProvider(std::function<std::string()> provider) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(pluginsMutex());
    pluginsProvider() = std::move(provider);
    // Swapped out under the lock, so each waiter runs once. Installing an empty provider leaves
    // the waiters queued for the next one.
    if (pluginsProvider()) ready.swap(pluginsWaiters());
  }
  for (auto& fn : ready) {
    // Caught one by one, so a listener that throws doesn't keep the rest from running.
    try {
      fn();
    } catch (...) {
      engine::log("bridge: a \"plugins\" listener threw");
    }
  }
}

void Dispather::whenPluginsReady(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(pluginsMutex());
    // Test and push share the lock with setPluginsProvider, so a provider installed at the same
    // moment cannot slip between them and leave fn waiting.
    if (!pluginsProvider()) {
      pluginsWaiters().push_back(std::move(fn));
      return;
    }
  }
  // Runs on the caller's thread, outside the lock; here an exception reaches the caller, unlike in
  // the queued case.
  fn();
}

void Dispather::setHostChannel(std::shared_ptr<HostChannel> channel) {
  std::lock_guard lock(hostMutex());
  // A null channel detaches the host: later sends are dropped in _send while their callbacks stay
  // registered.
  currentHost() = std::move(channel);
}

std::shared_ptr<HostChannel> Dispather::hostChannel() {
  std::lock_guard lock(hostMutex());
  return currentHost();
}

// These senders go out unsequenced, so replies are matched by name alone.
void Dispather::email() { send("email", Json::Value()); }
void Dispather::notify() { send("notify", Json::Value()); }
void Dispather::review() { send("review", Json::Value()); }
void Dispather::getUUID(const Callback& callback) { send("getUUID", Json::Value(), callback); }
void Dispather::getAppName(const Callback& callback) { send("getAppName", Json::Value(), callback); }

void Dispather::buy(const std::string& sku, const Callback& callback) {
  Json::Value params(Json::objectValue);
  params["sku"] = sku;
  send("buy", params, callback);
}

void Dispather::showCBADs(const std::string& location) {
  Json::Value params(Json::objectValue);
  params["location"] = location;
  send("showCBADs", params);
}

void Dispather::showCBMore(const Callback& callback) { send("showCBMore", Json::Value(), callback); }
void Dispather::showCBVideo(const Callback& callback) { send("showCBVideo", Json::Value(), callback); }

void Dispather::fbInvite(const std::string& link, const Callback& callback) {
  Json::Value params(Json::objectValue);
  params["appLinkUrl"] = link;
  send("fbInvite", params, callback);
}

// The name on the wire differs from the method's: the host sees "umeng_on_event" with the id under
// "eventId".
void Dispather::event(const std::string& eventId) {
  Json::Value params(Json::objectValue);
  params["eventId"] = eventId;
  send("umeng_on_event", params);
}
