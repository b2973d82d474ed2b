#include "platform/net/transfer.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/net/network_tap.h"

namespace engine::detail {
namespace {

// State shared between performLive() and the libcurl callbacks for one transfer. The two flags
// record why onBody stopped, since libcurl reports the same write error for both.
struct Context {
  const BodySink* sink = nullptr;
  const ProgressSink* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  int64_t maxBytes = 0;
  int64_t received = 0;
  bool overCap = false;
  bool sinkRefused = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* ctx = static_cast<Context*>(user);
  size_t n = size * count;
  // The check precedes the sink, so the sink never receives bytes past the limit. With maxBytes
  // 100 and 90 received, a piece of 10 passes and one of 11 is refused whole. Returning a count
  // other than n makes libcurl abort.
  if (ctx->received + static_cast<int64_t>(n) > ctx->maxBytes) {
    ctx->overCap = true;
    return 0;
  }
  ctx->received += static_cast<int64_t>(n);
  if (ctx->sink && *ctx->sink && !(*ctx->sink)(data, n)) {
    ctx->sinkRefused = true;
    return 0;
  }
  return n;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* ctx = static_cast<Context*>(user);
  // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
  // while no data arrives, so a stalled transfer can still be cancelled.
  if (ctx->cancel && ctx->cancel->load(std::memory_order_relaxed)) return 1;
  // Nothing is reported until the first body bytes have arrived.
  if (ctx->progress && *ctx->progress && dlnow > 0) (*ctx->progress)(dlnow, dltotal);
  return 0;
}

}  // namespace

void initTransfers() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transfer::Transfer() {
  initTransfers();
  curl_ = curl_easy_init();
}

Transfer::~Transfer() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

namespace {
std::mutex& tapMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<NetworkTap>& currentTap() {
  // The holder is allocated once and never freed, so the reference stays valid even while static
  // objects are destroyed at exit.
  static auto* tap = new std::shared_ptr<NetworkTap>();
  return *tap;
}

// The network's part played back: the same pieces and reports, under the same limits.
TransferResult playBack(const NetworkExchange& reply, const TransferLimits& limits, const BodySink& sink,
                        const ProgressSink& progress, const std::atomic<bool>* cancel) {
  TransferResult result;
  result.status = reply.status;
  int64_t received = 0;
  for (const auto& step : reply.steps) {
    // Cancellation is tested between steps, so a sink that sets the flag stops the playback before
    // the next piece.
    if (cancel && cancel->load()) {
      result.curlCode = CURLE_ABORTED_BY_CALLBACK;
      result.error = "cancelled";
      return result;
    }
    if (step.progress) {
      if (progress) progress(step.received, step.expected);
      continue;
    }
    received += static_cast<int64_t>(step.bytes.size());
    if (received > limits.maxBytes) {
      result.curlCode = CURLE_WRITE_ERROR;
      result.error = "response larger than " + std::to_string(limits.maxBytes) + " bytes";
      return result;
    }
    if (sink && !sink(step.bytes.data(), step.bytes.size())) {
      result.curlCode = CURLE_WRITE_ERROR;
      result.error = "could not store the response";
      return result;
    }
  }
  // The recorded outcome is applied only after every step was delivered; a recorded failure
  // therefore fails again after the same partial data.
  result.completed = reply.completed;
  result.curlCode = reply.curlCode;
  result.error = reply.error;
  return result;
}
}  // namespace

TransferResult Transfer::perform(const TransferRequest& request, const TransferLimits& limits, const BodySink& sink,
                                 const ProgressSink& progress, const std::atomic<bool>* cancel) {
  // This copy keeps the tap alive for the whole transfer, even if setNetworkTap() replaces it
  // meanwhile.
  std::shared_ptr<NetworkTap> tap = networkTap();
  if (!tap) return performLive(request, limits, sink, progress, cancel);
  NetworkExchange exchange;
  exchange.method = request.method;
  exchange.url = request.url;
  exchange.body = request.body;
  if (tap->answer(exchange)) return playBack(exchange, limits, sink, progress, cancel);
  // Each piece is recorded before the caller's sink sees it, so a piece the sink refuses is still
  // part of the exchange. An absent sink accepts everything.
  BodySink keep = [&](const char* data, size_t size) {
    exchange.steps.push_back({false, std::string(data, size), 0, 0});
    return !sink || sink(data, size);
  };
  ProgressSink report = [&](int64_t received, int64_t expected) {
    exchange.steps.push_back({true, {}, received, expected});
    if (progress) progress(received, expected);
  };
  TransferResult result = performLive(request, limits, keep, report, cancel);
  exchange.completed = result.completed;
  exchange.status = result.status;
  exchange.curlCode = result.curlCode;
  exchange.error = result.error;
  // A cancelled transfer never reaches the game, so it is nothing to play back.
  if (!(cancel && cancel->load())) tap->observe(exchange);
  return result;
}

TransferResult Transfer::performLive(const TransferRequest& request, const TransferLimits& limits, const BodySink& sink,
                                     const ProgressSink& progress, const std::atomic<bool>* cancel) {
  TransferResult result;
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    result.error = "libcurl could not be initialised";
    return result;
  }
  // Reset drops per-request options but keeps live connections.
  curl_easy_reset(curl);
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  // libcurl keeps raw pointers to ctx and errorBuffer, both locals, so they must outlive
  // curl_easy_perform.
  Context ctx{&sink, &progress, cancel, limits.maxBytes};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  // Without this libcurl may use signals for timeouts, which is not suitable for worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A transfer begun over https never continues in the clear.
  const bool secure = request.url.rfind("https://", 0) == 0;
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  if (!limits.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  // This rejects a response whose announced size is too large before its body is read; onBody
  // enforces the limit on the bytes that really arrive.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "mzo/1.0");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);

  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (request.method != "GET") {
    // Any method but GET and POST only replaces the verb; the body options below are what make
    // libcurl send data.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // POST and PUT send a body even when it is empty, so their length is stated as 0. Other methods,
  // such as DELETE, send one only if there are bytes, and GET ignores request.body.
  if (request.method != "GET" && (request.method == "POST" || request.method == "PUT" || !request.body.empty())) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // POSTFIELDS does not copy the data, so request.body must stay unchanged until the transfer
    // ends. The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  // libcurl's default "Expect: 100-continue" costs a round trip on larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  // The handle outlives this call, so it must not keep pointers to the freed list or to the local
  // error buffer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The status is stored even on failure: a transfer cut off in its body can carry 200 with
  // completed false.
  result.status = status;
  result.curlCode = static_cast<int>(code);
  if (code == CURLE_OK) {
    result.completed = true;
    return result;
  }
  // The specific causes come first, because the generic libcurl text would not say which limit or
  // sink ended the transfer.
  if (ctx.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "response larger than " + std::to_string(limits.maxBytes) + " bytes";
  } else if (code == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
    result.error = "cancelled";
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL && secure) {
    result.error = "refused a redirect from https to another protocol";
  } else if (ctx.sinkRefused) {
    result.error = "could not store the response";
  } else {
    result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  }
  return result;
}

// With neither character present, find_first_of gives npos and substr returns the whole URL.
std::string urlForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string joinUrl(const std::string& base, const std::string& relativePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = base;
  if (!out.empty() && out.back() != '/') out += '/';
  // Works on bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A '%' is encoded too, as "%25":
  // relativePath must be passed unencoded. The cast to unsigned keeps bytes above 127 from
  // indexing hex with a negative number.
  for (unsigned char c : relativePath) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace engine::detail

namespace engine {

void setNetworkTap(std::shared_ptr<NetworkTap> tap) {
  std::lock_guard lock(detail::tapMutex());
  detail::currentTap() = std::move(tap);
}

std::shared_ptr<NetworkTap> networkTap() {
  std::lock_guard lock(detail::tapMutex());
  return detail::currentTap();
}

}  // namespace engine
