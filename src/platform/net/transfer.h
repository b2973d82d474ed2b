#pragma once
// Internal: one libcurl transfer with the engine's safety settings, shared by the HTTP
// client, the downloader and the asset updater. Runs on the caller's (worker) thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::detail {

struct TransferLimits {
  long connectTimeoutMs = 10'000;
  long totalTimeoutMs = 30'000;  // 0: no total limit (large file downloads)
  long stallSeconds = 30;        // abort when under 1 byte/s for this long
  int64_t maxBytes = 32 * 1024 * 1024;
  long maxRedirects = 5;
  std::string caFile;  // "" trusts the system's authorities
};

struct TransferRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

struct TransferResult {
  bool completed = false;  // the whole body arrived (any status)
  long status = 0;
  int curlCode = 0;
  std::string error;  // empty when completed
};

// Receives body bytes; returning false aborts the transfer.
using BodySink = std::function<bool(const char* data, size_t size)>;
// (received so far, expected total or 0 when unknown)
using ProgressSink = std::function<void(int64_t received, int64_t expected)>;

// libcurl's (and OpenSSL's) global set-up, once per process. Not thread-safe in libcurl's own
// terms: the owners call it on their own thread before they start a worker, never on the
// worker, where it could meet the process's exit tearing OpenSSL down.
void initTransfers();

// A reusable handle: keeping it between transfers keeps the connection cache, so
// sequential requests to the same host reuse their connection.
class Transfer {
 public:
  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  TransferResult perform(const TransferRequest& request, const TransferLimits& limits, const BodySink& sink,
                         const ProgressSink& progress, const std::atomic<bool>* cancel);

 private:
  TransferResult performLive(const TransferRequest& request, const TransferLimits& limits, const BodySink& sink,
                             const ProgressSink& progress, const std::atomic<bool>* cancel);
  void* curl_ = nullptr;
};

// "http://host/base/" + "dir/a b.png" with every byte outside the unreserved set and '/'
// percent-encoded.
// The URL as logs show it: without its query or fragment (which may carry tokens).
std::string urlForLog(const std::string& url);

std::string joinUrl(const std::string& base, const std::string& relativePath);

}  // namespace engine::detail
