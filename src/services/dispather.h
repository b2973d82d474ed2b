#pragma once
// The single channel between the core and the host shell. Messages are a name and a JSON
// object; replies come back under the same name and reach the registered callback on the
// game thread. Names of the backend family go to nsparse::Parse and never reach the host.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

class HostChannel;

class Dispather {
 public:
  using Callback = std::function<void(const Json::Value&)>;

  // A callback map that the host thread and the game thread may use at the same time.
  class Table {
   public:
    void set(const std::string& key, Callback callback);
    void erase(const std::string& key);
    void clear();
    bool has(const std::string& key) const;
    std::optional<Callback> find(const std::string& key) const;  // a copy, safe to call unlocked
    size_t size() const;
    std::vector<std::string> keys() const;

   private:
    mutable std::mutex mutex_;
    std::map<std::string, Callback> map_;
  };

  Dispather() = delete;

  static Table _callbacks;     // name (or name + sequence number) → reply callback
  static Table PRE_CALLBACKS;  // name → runs on the host thread for every incoming message of that name

  // Returns the key the callback was registered under.
  static std::string send(const std::string& name, Json::Value params, const Callback& callback = {},
                          bool sequenced = false);
  static void _send(const std::string& name, const Json::Value& params);
  // Host side: any thread.
  static void receive(const std::string& name, const Json::Value& params);
  // Host side: a whole envelope as text (what the native entries and the desktop host deliver).
  static void receiveEnvelope(const std::string& text);

  static void set(const std::string& name, const Callback& callback);
  static void reset(const std::string& name);
  static void clear();
  static uint64_t sequence();

  // Synchronous requests from the host: {"method": "plugins" | "jiemi" | …}.
  static std::string cpp2n(const Json::Value& request);
  static std::string cpp2n(const std::string& text);
  // Start-up installs the answer to "plugins"; until then the request answers "".
  static void setPluginsProvider(std::function<std::string()> provider);
  // Runs fn once a provider is installed: at once when there is one, else right after the next
  // setPluginsProvider, on its thread (start-up installs it before seeding the generator).
  static void whenPluginsReady(std::function<void()> fn);

  // Hears every message from the host as it arrives (any thread), before its pre-callback;
  // false drops it. What the message and its pre-callback post reaches the game thread in one
  // drain. Empty removes it.
  using InboundObserver = std::function<bool(const std::string& name, const Json::Value& params)>;
  static void setInboundObserver(InboundObserver observer);

  static void setHostChannel(std::shared_ptr<HostChannel> channel);
  static std::shared_ptr<HostChannel> hostChannel();

  // The envelope as sent to the host (styled JSON text).
  static std::string envelope(const std::string& name, const Json::Value& params);
  // Parses host text: comments allowed, nesting bounded; null on failure.
  static Json::Value parse(const std::string& text, std::string* error = nullptr);

  // Convenience senders.
  static void email();
  static void notify();
  static void review();
  static void getUUID(const Callback& callback);
  static void getAppName(const Callback& callback);
  static void buy(const std::string& sku, const Callback& callback);
  static void showCBADs(const std::string& location);
  static void showCBMore(const Callback& callback);
  static void showCBVideo(const Callback& callback);
  static void fbInvite(const std::string& link, const Callback& callback);
  static void event(const std::string& eventId);

 private:
  static std::atomic<uint64_t> seq_;
};
