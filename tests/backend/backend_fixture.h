#pragma once
// A backend client on a settings store of its own, and a way to wait for one reply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>

#include "config/globals.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "services/parse_client.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace mzo::testing {

// The source tree (ctest sets MZO_SOURCE_DIR) and the server under test (MZO_BACKEND_URL, else
// the build's own).
inline std::string sourceDir() {
  const char* s = std::getenv("MZO_SOURCE_DIR");
  return s ? s : ".";
}
inline std::string backendUrl() {
  const char* url = std::getenv("MZO_BACKEND_URL");
  return url && *url ? url : MZO_BACKEND_URL;
}

struct SeenRequest {
  std::string method, url, body;
  std::vector<std::string> headers;
  bool hasHeader(const std::string& line) const {
    for (const auto& h : headers)
      if (h == line) return true;
    return false;
  }
  bool hasHeaderNamed(const std::string& name) const {
    // The colon is part of the match, so "X-Parse" does not match a line that starts
    // "X-Parse-Session-Token:".
    for (const auto& h : headers)
      if (h.rfind(name + ":", 0) == 0) return true;
    return false;
  }
};

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<engine::SettingsStore>(dir_.file("settings.sqlite"));
    install(MZO_BACKEND_CONNECT_TIMEOUT_MS, MZO_BACKEND_TOTAL_TIMEOUT_MS);
  }
  void TearDown() override {
    // The client goes first and the queue is drained last, while the store and its directory still
    // exist, so queued work is not left for the next test.
    nsparse::Parse::setClient(nullptr);
    client_.reset();
    engine::GameThreadQueue::shared().drain();
  }

  // A new client on the same store: an empty row cache, as after a restart.
  void install(long connectMs, long totalMs) {
    nsparse::Parse::setClient(nullptr);
    client_.reset();
    nsparse::BackendOptions options;
    options.connectTimeoutMs = connectMs;
    options.totalTimeoutMs = totalMs;
    auto* store = store_.get();
    options.settings = [store]() -> engine::SettingsStore& { return *store; };
    client_ = nsparse::installBackend(options);
    client_->setRequestObserver([this](const std::string& m, const std::string& u, const std::vector<std::string>& h,
                                       const std::string& b) { seen_.push_back(SeenRequest{m, u, b, h}); });
  }

  // Sends through the bridge, as screens do, and waits for the one reply.
  std::optional<Json::Value> call(const std::string& name, const Json::Value& params,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // Shared with the callback, because a reply may come after the timeout, when this call has
    // already returned an empty optional.
    auto reply = std::make_shared<std::optional<Json::Value>>();
    Dispather::send(name, params, [reply](const Json::Value& v) { *reply = v; });
    pumpUntil([&] { return reply->has_value(); }, timeout);
    return *reply;
  }

  engine::SettingsStore& store() { return *store_; }

  TempDir dir_;
  std::unique_ptr<engine::SettingsStore> store_;
  std::shared_ptr<nsparse::BackendClient> client_;
  std::vector<SeenRequest> seen_;
};

inline Json::Value json(const std::string& text) {
  Json::Value v;
  std::istringstream in(text);
  in >> v;
  return v;
}

}  // namespace mzo::testing
