#include "platform/net/http_client.h"

#include <atomic>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/net/transfer.h"

namespace engine {
namespace {

const char* methodName(HttpRequest::Type type) {
  switch (type) {
    case HttpRequest::Type::Get:
      return "GET";
    case HttpRequest::Type::Post:
      return "POST";
    case HttpRequest::Type::Put:
      return "PUT";
    case HttpRequest::Type::Delete:
      return "DELETE";
  }
  return "GET";
}

}  // namespace

HttpClient& HttpClient::shared() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(options), alive_(std::make_shared<std::atomic<bool>>(true)) {
  detail::initTransfers();
  worker_ = std::thread([this, source = nextDeliverySource("http")] {
    setDeliverySource(source);
    run();
  });
}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::send(HttpRequest request, HttpCallback callback) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(Job{std::move(request), std::move(callback)});
      wake_.notify_one();
      return;
    }
  }
  log("http: request %s dropped: the client is shut down", detail::urlForLog(request.url).c_str());
}

void HttpClient::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A call after the worker has been joined returns here, which lets the destructor follow an
    // explicit shutdown().
    if (stopping_ && !worker_.joinable()) return;
    // Flag and queue change under one lock: a concurrent send() either queues before this and is
    // cleared, or sees the flag and drops its request.
    stopping_ = true;
    jobs_.clear();
  }
  // Posted closures test this flag on the game thread, where shutdown() also runs, so none can be
  // between its test and its callback now.
  alive_->store(false);
  cancel_.store(true);
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HttpClient::run() {
  detail::Transfer transfer;
  detail::TransferLimits limits;
  limits.connectTimeoutMs = options_.connectTimeoutMs;
  limits.totalTimeoutMs = options_.totalTimeoutMs;
  limits.maxBytes = options_.maxResponseBytes;
  limits.maxRedirects = options_.maxRedirects;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    detail::TransferRequest request;
    request.method = methodName(job.request.type);
    request.url = job.request.url;
    request.headers = job.request.headers;
    request.body = std::move(job.request.body);

    auto response = std::make_shared<HttpResponse>();
    response->tag = job.request.tag;
    // A line break inside a header would let its value add headers of its own to the request.
    bool headersSafe = true;
    for (const auto& h : request.headers) headersSafe = headersSafe && h.find_first_of("\r\n") == std::string::npos;
    detail::TransferResult result;
    if (!headersSafe)
      result.error = "refused: a header contains a line break";
    else
      result = transfer.perform(
          request, limits,
          [&](const char* data, size_t size) {
            response->body.append(data, size);
            return true;
          },
          nullptr, &cancel_);
    // After cancellation even a finished transfer is discarded without a callback.
    if (cancel_.load()) return;
    response->responseCode = result.status;
    if (!result.completed) {
      response->errorBuffer = result.error;
      // A partial body is not handed on; the status stays if one arrived.
      response->body.clear();
    } else if (result.status < 200 || result.status > 299) {
      response->errorBuffer = "HTTP status " + std::to_string(result.status);
    } else {
      response->succeed = true;
    }
    if (!response->succeed) {
      log("http: %s %s failed: %s", request.method.c_str(), detail::urlForLog(request.url).c_str(), response->errorBuffer.c_str());
    }
    if (!job.callback) continue;
    // The closure owns its flag and response, so it may outlive the client.
    runOnGameThread([alive = alive_, callback = std::move(job.callback), response] {
      if (alive->load()) callback(*response);
    });
  }
}

}  // namespace engine
