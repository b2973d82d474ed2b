#pragma once
// A seam under every transfer the engine makes (HTTP client, downloader, asset updater): a
// recorder watches what the network answered, a replayer answers in its place. Called on the
// transfer's worker thread; the tap must be thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct NetworkExchange {
  std::string method, url, body;  // the request (headers are not part of it)
  bool completed = false;         // the whole body arrived (any status)
  long status = 0;
  int curlCode = 0;
  std::string error;
  // What arrived, in order: pieces of the body and progress reports.
  struct Step {
    bool progress = false;
    std::string bytes;
    int64_t received = 0, expected = 0;
  };
  std::vector<Step> steps;
};

class NetworkTap {
 public:
  virtual ~NetworkTap() = default;
  // Before a transfer: true when `reply` (method, url and body already filled in) stands for
  // the network, which is then not asked at all.
  virtual bool answer(NetworkExchange& reply) = 0;
  // After a transfer the network answered.
  virtual void observe(const NetworkExchange& exchange) = 0;
};

// Null removes it. Transfers already running keep the tap they started with.
void setNetworkTap(std::shared_ptr<NetworkTap> tap);
std::shared_ptr<NetworkTap> networkTap();

}  // namespace engine
