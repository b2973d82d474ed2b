#include "desktop/host/desktop_host.h"

#include "desktop/host/desktop_commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include <json/writer.h>

#include "config/globals.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"
#include "services/dispather.h"

namespace {

// What each advertising network answers when it has nothing to show.
const std::map<std::string, int>& noFillStatus() {
  // The keys also define what counts as an advertising message, because isAdMessage looks names up
  // here. A new network needs an entry here, and a branch in adReplies if its codes differ from
  // the common ones.
  static const std::map<std::string, int> table = {
      {"showVGVideo", -1},         {"showUnityRVAD", -1}, {"showAdMobRewardVideo", 1}, {"showCBVideo", 1},
      {"showAdMobFullscreenAd", 1}, {"showUnityFSAD", 1},  {"showCBADs", 1},            {"showCBMore", 1}};
  return table;
}

Json::Value status(int code) {
  Json::Value v(Json::objectValue);
  v["status"] = code;
  return v;
}

Json::Value vungleEnd(bool completed) {
  Json::Value v = status(202);
  // The field is left out for an unfinished view, not set to false.
  if (completed) v["completedView"] = true;
  return v;
}

// These names must match the ones setSocialMode accepts.
bool isSocial(const std::string& name) { return name == "fbConnect4LC" || name == "fbShare" || name == "fbInvite"; }

// Checks length and characters only: 32 hexadecimal digits and 4 dashes make 36.
bool looksLikeDeviceId(const std::string& id) {
  if (id.size() != 36) return false;
  for (char c : id)
    if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

std::string newDeviceId() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& byte : b) byte = static_cast<unsigned char>(rd());
  // Keeps the low four bits and forces the high ones: 0xAB becomes 0x4B. The line after it forces
  // the top two bits of byte 8 to 10, so 0xFF becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0xF]);
  }
  return out;
}

}  // namespace

DesktopHost::DesktopHost() : DesktopHost(Options{}) {}

DesktopHost::DesktopHost(Options options) : options_(std::move(options)) {
  // The launcher and the store must be in place before the thread starts on the last line, because
  // the worker uses both.
  if (!options_.openURL) options_.openURL = &DesktopHost::launchBrowser;
  store_ = std::make_unique<SandboxStore>(writableDir() + "sandbox_store.jsonl");
  worker_ = std::thread([this] { run(); });
}

DesktopHost::~DesktopHost() { stop(); }

// Messages can arrive as soon as the channel is set, before the purchase key is loaded; a purchase
// made in that gap is logged and not answered. The callback holds a weak pointer so that waiting
// for the plugins does not keep the host alive.
std::shared_ptr<DesktopHost> DesktopHost::install(Options options) {
  auto host = std::make_shared<DesktopHost>(std::move(options));
  Dispather::setHostChannel(host);
  // Once, at launch: start-up installs the plugins provider before it seeds the generator.
  std::weak_ptr<DesktopHost> weak = host;
  Dispather::whenPluginsReady([weak] {
    if (auto h = weak.lock()) h->loadPurchaseKey();
  });
  desktop::registerSandboxCommands(host);
  return host;
}

// Only the first call joins the worker; later ones return at once. It must not run on the worker
// itself, since a thread cannot join itself. The task in progress is finished, but queued ones are
// not started.
void DesktopHost::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Returns without waiting for the message to be handled. After stop it is silently dropped.
void DesktopHost::deliver(const std::string& envelope) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    inbox_.push_back({envelope, {}});
  }
  wake_.notify_one();
}

// Shares the queue with deliver, so a task runs after the messages that arrived before it and
// never alongside one.
void DesktopHost::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    inbox_.push_back({{}, std::move(task)});
  }
  wake_.notify_one();
}

void DesktopHost::waitIdle() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, because the last item may still be running. The worker pops an
  // item and sets busy_ under one lock, so there is no moment when work in progress looks idle.
  // Stopping also ends the wait.
  idle_.wait(lock, [this] { return (inbox_.empty() && !busy_) || stopping_; });
}

void DesktopHost::run() {
  for (;;) {
    Work work;
    {
      std::unique_lock lock(mutex_);
      // Cleared at the top of the loop so that each path through the body, including every
      // continue, ends the busy state.
      busy_ = false;
      if (inbox_.empty()) idle_.notify_all();
      wake_.wait(lock, [this] { return stopping_ || !inbox_.empty(); });
      // Tested before the queue is touched, so stopping wins over waiting work. Waiters are woken
      // here because the queue may never become empty.
      if (stopping_) {
        idle_.notify_all();
        return;
      }
      work = std::move(inbox_.front());
      inbox_.pop_front();
      busy_ = true;
    }
    if (work.task) {
      // An exception that left the thread's function would end the whole program, so it is logged
      // and the loop goes on.
      try {
        work.task();
      } catch (const std::exception& e) {
        engine::log("desktop host: a sandbox action failed: %s", e.what());
      }
      continue;
    }
    const std::string& envelope = work.envelope;
    // The text is parsed here on the worker, not in deliver, so a malformed message costs its
    // sender nothing and is dropped with a log line.
    Json::Value root = Dispather::parse(envelope);
    if (!root.isObject() || !root["calling_method_name"].isString()) {
      engine::log("desktop host: unreadable message from the core dropped");
      continue;
    }
    try {
      handle(root["calling_method_name"].asString(), root.get("calling_method_params", Json::Value()));
    } catch (const std::exception& e) {
      engine::log("desktop host: handling failed: %s", e.what());
    }
  }
}

std::string DesktopHost::writableDir() const {
  // File names are appended directly to the result, so a directory given in the options must end
  // with a slash.
  return options_.writableDir.empty() ? engine::FileUtils::shared().getWritablePath() : options_.writableDir;
}

// The reply carries the request's "seq", so sequenced sends find their callback.
void DesktopHost::reply(const std::string& name, const Json::Value& request, Json::Value params) {
  // A request with "seq" 7 gets a reply with "seq" 7. The object test comes first because the
  // request may be null, as it is for purchases.
  if (request.isObject() && request.isMember("seq")) params["seq"] = request["seq"];
  Dispather::receiveEnvelope(Dispather::envelope(name, params));
}

// Runs on the worker. Each message is recorded before it is answered, so even one that is refused
// or met with silence shows up in takeReceived.
void DesktopHost::handle(const std::string& name, const Json::Value& params) {
  {
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["params"] = params;
    std::lock_guard lock(stateMutex_);
    received_.push_back(entry);
    // Once a 1001st message is added, the oldest one goes, which bounds the memory used.
    if (received_.size() > 1000) received_.pop_front();  // nobody asked for a while
  }
  if (name == "getUUID") {
    Json::Value out(Json::objectValue);
    out["uuid"] = deviceId();
    reply(name, params, out);
  } else if (name == "buy") {
    // Indexing a value that is neither an object nor null would throw, so other kinds are replaced
    // by the shared null value, which outlives the reference.
    const Json::Value& sku = params.isObject() ? params["sku"] : Json::Value::nullSingleton();
    if (!sku.isString() || sku.asString().empty()) {
      engine::log("desktop host: sandbox store refused a purchase without a product identifier");
      return;  // the phone replies only for a completed purchase
    }
    // The store decides which orders are to be answered now; the list may be empty or hold
    // several.
    for (const auto& order : store_->purchase(sku.asString())) replyPurchase(order);
  } else if (isAdMessage(name)) {
    // The mode is copied under the lock and the lock is released before replying, so no reply is
    // sent while stateMutex_ is held. A message with no chosen mode gets "no-fill".
    std::string mode;
    {
      std::lock_guard lock(stateMutex_);
      auto it = adModes_.find(name);
      mode = it == adModes_.end() ? "no-fill" : it->second;
    }
    for (auto& out : adReplies(name, mode)) reply(name, params, out);
  } else if (isSocial(name)) {
    std::string mode;
    {
      std::lock_guard lock(stateMutex_);
      auto it = socialModes_.find(name);
      // Without a chosen mode, social requests behave as if the player had cancelled.
      mode = it == socialModes_.end() ? "cancelled" : it->second;
    }
    if (mode == "silent") return;
    Json::Value out(Json::objectValue);
    if (name == "fbConnect4LC") {
      out = mode == "account" ? sandboxAccount() : Json::Value(Json::objectValue);
      if (mode != "account") {
        // A cancelled connection still carries all five account fields, as empty strings, plus a
        // status of 1. A successful one has no status field at all.
        for (const char* m : {"fbid", "fbname", "fbemail", "fbtoken", "fbexpire"}) out[m] = "";
        out["status"] = 1;
      }
    } else {
      out["status"] = mode == "shared" ? 0 : 1;
    }
    reply(name, params, out);
  } else if (name == "getAppName") {
    Json::Value out(Json::objectValue);
    out["appname"] = kAPP_NAME.empty() ? std::string("mzo") : kAPP_NAME;
    reply(name, params, out);
  } else if (name == "umeng_on_event") {
    recordEvent(params);
  } else if (name == "openURL") {
    const Json::Value& url = params.isObject() ? params["url"] : Json::Value::nullSingleton();
    std::string address = url.isString() ? url.asString() : std::string();
    // Checked here as well as in launchBrowser, because options_.openURL may be another function
    // that does no check of its own.
    if (!isWebAddress(address)) {
      engine::log("desktop host: openURL refused a non-web address");
      return;
    }
    if (!options_.openURL(address)) engine::log("desktop host: could not open %s", address.c_str());
  } else if (name == "showAdMobBanner" || name == "hideAdMobBanner") {
    engine::log("desktop host: %s (no banner on the desktop)", name.c_str());
  } else {
    engine::log("desktop host: %s received", name.c_str());
  }
}

bool DesktopHost::isAdMessage(const std::string& message) { return noFillStatus().count(message) != 0; }

std::vector<std::string> DesktopHost::adModeNames() { return {"no-fill", "complete", "closed-early", "twice", "silent"}; }

// An unknown message or mode returns false and leaves the earlier choice in force.
bool DesktopHost::setAdMode(const std::string& message, const std::string& mode) {
  auto names = adModeNames();
  if (!isAdMessage(message) || std::find(names.begin(), names.end(), mode) == names.end()) return false;
  std::lock_guard lock(stateMutex_);
  adModes_[message] = mode;
  return true;
}

// Returns the replies in the order they are to be sent; an empty list means the game hears
// nothing. For showUnityRVAD, "complete" gives 201, 200, 202, "twice" repeats the 200, and
// "closed-early" leaves it out.
std::vector<Json::Value> DesktopHost::adReplies(const std::string& message, const std::string& mode) {
  auto noFill = noFillStatus().find(message);
  if (noFill == noFillStatus().end() || mode == "silent") return {};
  // showCBMore has a single possible answer, so every mode except "silent" leads to it.
  if (mode == "no-fill" || message == "showCBMore") return {status(noFill->second)};
  if (message == "showVGVideo") {
    if (mode == "complete") return {status(201), vungleEnd(true)};
    if (mode == "twice") return {status(201), vungleEnd(true), vungleEnd(true)};
    return {status(201), vungleEnd(false)};
  }
  if (message == "showUnityRVAD") {
    if (mode == "complete") return {status(201), status(200), status(202)};
    if (mode == "twice") return {status(201), status(200), status(200), status(202)};
    return {status(201), status(202)};
  }
  // AdMob and Chartboost videos and every full-screen network: 0 is a completed showing.
  if (mode == "complete") return {status(0)};
  if (mode == "twice") return {status(0), status(0)};
  // What remains is "closed-early". For these networks it is the same code as their no-fill
  // answer.
  return {status(1)};
}

// Reading empties the record, so each message is reported once.
Json::Value DesktopHost::takeReceived() {
  std::lock_guard lock(stateMutex_);
  Json::Value out(Json::arrayValue);
  for (auto& e : received_) out.append(e);
  received_.clear();
  return out;
}

// Asks the game for its plugins configuration and reads the text at iap, android, lk, checking
// each level because any of them may be absent. A failed load also clears a key loaded earlier.
// The lock is taken only to store the result, not during the request or the parsing.
bool DesktopHost::loadPurchaseKey() {
  Json::Value request(Json::objectValue);
  request["method"] = "plugins";
  Json::Value plugins = Dispather::parse(Dispather::cpp2n(request));
  const Json::Value* lk = &Json::Value::nullSingleton();
  if (plugins.isObject() && plugins["iap"].isObject() && plugins["iap"]["android"].isObject())
    lk = &plugins["iap"]["android"]["lk"];
  std::shared_ptr<EVP_PKEY> key = lk->isString() ? SandboxStore::publicKeyFromBase64(lk->asString()) : nullptr;
  if (!key) engine::log("desktop host: the plugins configuration holds no usable purchase key; no purchase will be answered");
  std::lock_guard lock(stateMutex_);
  purchaseKey_ = key;
  return key != nullptr;
}

bool DesktopHost::hasPurchaseKey() {
  std::lock_guard lock(stateMutex_);
  return purchaseKey_ != nullptr;
}

// fbConnect4LC has no "silent" mode: it takes only "account" or "cancelled". Unknown messages are
// refused.
bool DesktopHost::setSocialMode(const std::string& message, const std::string& mode) {
  bool ok = message == "fbConnect4LC" ? (mode == "account" || mode == "cancelled")
            : (message == "fbShare" || message == "fbInvite") && (mode == "shared" || mode == "cancelled" || mode == "silent");
  if (!ok) return false;
  std::lock_guard lock(stateMutex_);
  socialModes_[message] = mode;
  return true;
}

// The local backend makes the token on its first start and accepts it and nothing else; a
// build never holds it.
std::string DesktopHost::sandboxToken() {
  if (const char* env = std::getenv("MZO_SANDBOX_FBTOKEN"); env && *env) return env;
  std::string file = backendDir() + "/social_token";
  std::ifstream in(file);
  std::string token;
  in >> token;
  if (token.empty()) engine::log("desktop host: no sandbox social token (%s); the connection will be refused", file.c_str());
  return token;
}

std::string DesktopHost::backendDir() {
  if (const char* dir = std::getenv("MZO_BACKEND_DIR"); dir && *dir) return dir;
  if (geteuid() == 0) return "/var/lib/mzo/backend";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/mzo/backend";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/state/mzo/backend";
}

Json::Value DesktopHost::sandboxAccount() {
  Json::Value a(Json::objectValue);
  a["fbid"] = "100000";
  a["fbname"] = "Sandbox Player";
  a["fbemail"] = "sandbox.player@example.org";
  // Read again for each connection, so a token file that appears after the host has started is
  // still found.
  a["fbtoken"] = sandboxToken();
  a["fbexpire"] = "2099-12-31T00:00:00.000Z";
  return a;
}

// "release" and "redeliver" are actions, not lasting modes: they are posted to the worker and true
// is returned before they have run, so a caller that needs the outcome must wait for idle. Any
// other name is checked and set at once.
bool DesktopHost::setPurchaseMode(const std::string& mode) {
  if (mode == "release") {
    post([this] {
      // After a release the store no longer holds orders back; it carries on in "complete" mode.
      store_->setMode("complete");
      for (const auto& order : store_->takeHeld()) replyPurchase(order);
    });
    return true;
  }
  if (mode == "redeliver") {
    post([this] {
      for (const auto& order : store_->journal()) replyPurchase(order);
    });
    return true;
  }
  if (!SandboxStore::isMode(mode)) return false;
  store_->setMode(mode);
  return true;
}

// Like the phone's host: a reply only for a record that verifies with the game's key.
void DesktopHost::replyPurchase(const SandboxStore::Order& order) {
  std::shared_ptr<EVP_PKEY> key;
  {
    std::lock_guard lock(stateMutex_);
    key = purchaseKey_;
  }
  if (!key) {
    engine::log("desktop host: no usable purchase key; order %s is not answered", order.orderId.c_str());
    return;
  }
  if (!SandboxStore::verify(key.get(), order)) {
    engine::log("desktop host: the purchase record of order %s does not verify; not answered", order.orderId.c_str());
    return;
  }
  Json::Value out(Json::objectValue);
  out["sku"] = order.sku;
  out["orderId"] = order.orderId;
  out["record"] = order.record;
  out["signature"] = order.signature;
  reply("buy", Json::Value(), out);
}

std::string DesktopHost::deviceId() {
  // Held across the read and the write, so that two callers on a first start cannot create two
  // different identifiers.
  std::lock_guard lock(idMutex_);
  auto& files = engine::FileUtils::shared();
  std::string path = writableDir() + "device_id";
  if (auto stored = files.getStringFromFile(path)) {
    // The file is written with a newline, which would make 37 characters and fail the length check
    // if it stayed.
    std::string id = *stored;
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    if (looksLikeDeviceId(id)) return id;
    engine::log("desktop host: stored device identifier is damaged; a new one is made");
  }
  std::string id = newDeviceId();
  // When the write fails the new identifier is still returned, but the next call finds nothing
  // stored and makes another.
  if (!files.writeStringToFile(id + "\n", path)) engine::log("desktop host: could not keep the device identifier");
  return id;
}

// Only the time and the event's identifier are kept; other parameters are not written. FastWriter
// ends its output with a newline, so appending gives one JSON object per line.
void DesktopHost::recordEvent(const Json::Value& params) {
  const Json::Value& eventId = params.isObject() ? params["eventId"] : Json::Value::nullSingleton();
  if (!eventId.isString()) {
    engine::log("desktop host: analytics event without an identifier dropped");
    return;
  }
  Json::Value line(Json::objectValue);
  line["time"] = Json::Int64(UtilData::getREALTIME1());
  line["eventId"] = eventId;
  Json::FastWriter writer;
  std::ofstream out(writableDir() + "analytics.jsonl", std::ios::app);
  out << writer.write(line);
  if (!out) engine::log("desktop host: could not append to analytics.jsonl");
}

bool DesktopHost::isWebAddress(const std::string& url) {
  std::string lower;
  // Eight characters are enough to compare with the longer prefix, and lower-casing them makes the
  // scheme case-insensitive.
  for (char c : url.substr(0, 8)) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  size_t prefix = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (prefix == 0 || url.size() <= prefix || url.size() > 4096) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// Returns true when the middle process managed to start the grandchild; whether xdg-open then ran
// or found a browser is not reported. The address is passed as a single argument, with no shell to
// interpret it.
bool DesktopHost::launchBrowser(const std::string& url) {
  if (!isWebAddress(url)) return false;
  // Everything the child needs is prepared before fork: only exec and _exit run after it.
  std::string program = "xdg-open";
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The middle process exits at once so the browser is never our zombie.
    pid_t grandchild = fork();
    if (grandchild == 0) {
      // Detaches the browser from the program's terminal, so that its output does not mix with the
      // game's.
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
      }
      execvp(argv[0], argv);
      // Reached only if execvp fails. _exit skips the exit handlers and buffered output that were
      // copied from the parent.
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is repeated. The middle
  // process exits at once, which keeps this short.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
