#pragma once
// HTTP on one worker thread: requests run one after another on a reused connection;
// each response reaches its callback on the game thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct HttpRequest {
  enum class Type { Get, Post, Put, Delete };
  Type type = Type::Get;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::string tag;
};

struct HttpResponse {
  std::string tag;
  // The whole response arrived and its status is 2xx. Other statuses still carry their
  // code and body (error replies have bodies worth reading).
  bool succeed = false;
  long responseCode = 0;  // 0 when no response arrived
  std::string body;
  std::string errorBuffer;  // empty on success
};

using HttpCallback = std::function<void(const HttpResponse& response)>;

class HttpClient {
 public:
  struct Options {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 30'000;
    int64_t maxResponseBytes = 32 * 1024 * 1024;
    long maxRedirects = 5;
  };

  // The process-wide client; shut down at exit.
  static HttpClient& shared();

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();  // shutdown()
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any thread. Requests sent after shutdown() are dropped with a log line.
  void send(HttpRequest request, HttpCallback callback);
  // Game thread. Stops the transfer in progress, drops queued requests, joins the worker;
  // no callback runs after it returns, not even one already queued for the game thread.
  void shutdown();

  const Options& options() const { return options_; }

 private:
  struct Job {
    HttpRequest request;
    HttpCallback callback;
  };
  void run();

  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace engine
