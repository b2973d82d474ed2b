#pragma once
// The desktop stand-in for the phone's application layer. It answers the bridge's messages
// on its own thread, as the phone does, so replies take the real cross-thread path:
//   getUUID        a device identifier kept in the writable directory ("device_id")
//   buy            the sandbox store (sandbox_store.h): a signed record per order, verified
//                  with the key of the plugins configuration; {"sku", "orderId"}
//   advertising    per message, a mode set with setAdMode (default: the vendors' "nothing to
//                  show" status)
//   social         unavailable ({"status": 1})
//   umeng_on_event one JSON line appended to "analytics.jsonl" in the writable directory
//   openURL        opened with xdg-open, http and https addresses only
//   anything else  logged
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <map>
#include <vector>

#include <json/value.h>

#include "desktop/host/sandbox_store.h"
#include "services/host_channel.h"

class DesktopHost : public HostChannel, public std::enable_shared_from_this<DesktopHost> {
 public:
  struct Options {
    std::string writableDir;  // empty: the engine's writable directory
    // Opens a vetted web address; the default runs xdg-open without a shell.
    std::function<bool(const std::string& url)> openURL;
  };

  DesktopHost();
  explicit DesktopHost(Options options);
  ~DesktopHost() override;
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Creates a host and makes it the bridge's host channel.
  static std::shared_ptr<DesktopHost> install(Options options = {});

  void deliver(const std::string& envelope) override;
  // Blocks until every message delivered so far has been answered.
  void waitIdle();
  void stop();

  std::string deviceId();

  // How the advertising networks answer one message: "no-fill" (default), "complete",
  // "closed-early", "twice" (the paying reply sent twice) or "silent" (no reply).
  bool setAdMode(const std::string& message, const std::string& mode);
  static bool isAdMessage(const std::string& message);
  static std::vector<std::string> adModeNames();
  // The replies one advertising message gets in a mode, in the order they are sent.
  static std::vector<Json::Value> adReplies(const std::string& message, const std::string& mode);
  // Every message received since the last call: {"name", "params"} in arrival order.
  Json::Value takeReceived();

  // The sandbox store's mode (SandboxStore::isMode), or an action: "release" replies for every
  // held order and returns to "complete"; "redeliver" replies again for every order of the
  // journal. Actions run on the host's thread, in turn with its messages.
  bool setPurchaseMode(const std::string& mode);
  // Social answers: "fbShare" and "fbInvite" shared ({"status": 0}), cancelled ({"status": 1},
  // the default) or silent; "fbConnect4LC" account (the sandbox account) or cancelled (empty
  // members).
  bool setSocialMode(const std::string& message, const std::string& mode);
  // Its "fbtoken" is MZO_SANDBOX_FBTOKEN, else the local backend's
  // "social_token" in the local backend's folder, read at each connection.
  static Json::Value sandboxAccount();
  static std::string sandboxToken();
  // The local backend's folder, as scripts/backend chooses it: MZO_BACKEND_DIR, else per user
  // ($XDG_STATE_HOME/mzo/backend, ~/.local/state/mzo/backend; /var/lib/mzo/backend for root).
  static std::string backendDir();
  SandboxStore& sandboxStore() { return *store_; }
  // Reads "lk" of the plugins configuration once (Dispather::cpp2n "plugins"); install() calls
  // it. True when it holds a usable RSA public key.
  bool loadPurchaseKey();
  bool hasPurchaseKey();
  static bool isWebAddress(const std::string& url);
  static bool launchBrowser(const std::string& url);

 private:
  struct Work {
    std::string envelope;
    std::function<void()> task;
  };
  void run();
  void post(std::function<void()> task);
  void replyPurchase(const SandboxStore::Order& order);
  void handle(const std::string& name, const Json::Value& params);
  void reply(const std::string& name, const Json::Value& request, Json::Value params);
  void recordEvent(const Json::Value& params);
  std::string writableDir() const;

  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Work> inbox_;
  bool busy_ = false;
  bool stopping_ = false;
  std::mutex idMutex_;
  std::mutex stateMutex_;
  std::map<std::string, std::string> adModes_;
  std::map<std::string, std::string> socialModes_;
  std::deque<Json::Value> received_;
  std::unique_ptr<SandboxStore> store_;
  std::shared_ptr<EVP_PKEY> purchaseKey_;
  std::thread worker_;
};
