#pragma once
// A host shell for tests: records every envelope the bridge sends and, when told to, answers
// like the phone would (synchronously or from its own thread).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/reader.h>

#include "services/dispather.h"
#include "services/host_channel.h"
#include "services/parse.h"

namespace mzo::testing {

class RecordingHost : public HostChannel {
 public:
  struct Message {
    std::string envelope;
    std::string name;
    Json::Value params;  // null when the envelope carried none
  };

  void deliver(const std::string& envelope) override {
    Message m;
    m.envelope = envelope;
    Json::Value root = Dispather::parse(envelope);
    m.name = root.isObject() ? root["calling_method_name"].asString() : "";
    if (root.isObject() && root.isMember("calling_method_params")) m.params = root["calling_method_params"];
    std::function<void(const Message&)> responder;
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
      responder = responder_;
    }
    if (responder) responder(m);
  }

  // Runs for every message, on the sending thread, after it was recorded.
  void respondWith(std::function<void(const Message&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }
  Message last() const {
    std::lock_guard lock(mutex_);
    return messages_.empty() ? Message{} : messages_.back();
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& m : messages_) out.push_back(m.name);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

  // A reply as the host writes it: an envelope of the same shape.
  static std::string replyEnvelope(const std::string& name, const Json::Value& params) {
    return Dispather::envelope(name, params);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::function<void(const Message&)> responder_;
};

// Installs a recording host for a scope and removes it again.
class ScopedRecordingHost {
 public:
  ScopedRecordingHost() : host_(std::make_shared<RecordingHost>()) { Dispather::setHostChannel(host_); }
  ~ScopedRecordingHost() { Dispather::setHostChannel(nullptr); }
  RecordingHost& operator*() const { return *host_; }
  RecordingHost* operator->() const { return host_.get(); }
  std::shared_ptr<RecordingHost> shared() const { return host_; }

 private:
  std::shared_ptr<RecordingHost> host_;
};

// Stands in for the backend client in tests of its callers: records each "pf_…" call.
class RecordingBackend : public nsparse::Client {
 public:
  struct Call {
    std::string name;
    Json::Value params;
    bool hasCallback = false;
  };
  std::string send(const std::string& name, Json::Value params, const nsparse::Callback& callback,
                   bool sequenced) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({name, params, static_cast<bool>(callback)});
    }
    // A purchase log that waits for its answer is accepted, as the server accepts a new order.
    if (name == "pf_log" && callback) {
      Json::Value accepted(Json::objectValue);
      accepted["status"] = 0;
      callback(accepted);
    }
    return name;
  }
  void set(const std::string&, const nsparse::Callback&) override {}
  void reset(const std::string&) override {}
  void clear() override {
    std::lock_guard lock(mutex_);
    ++clears_;
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int clears() const {
    std::lock_guard lock(mutex_);
    return clears_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  int clears_ = 0;
};

class ScopedRecordingBackend {
 public:
  ScopedRecordingBackend() : backend_(std::make_shared<RecordingBackend>()) { nsparse::Parse::setClient(backend_); }
  ~ScopedRecordingBackend() { nsparse::Parse::setClient(nullptr); }
  RecordingBackend* operator->() const { return backend_.get(); }

 private:
  std::shared_ptr<RecordingBackend> backend_;
};

}  // namespace mzo::testing
