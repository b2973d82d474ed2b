#pragma once
// An HTTP server on 127.0.0.1 (random port) running in the test process, with routes for
// the failure modes the network code must survive. Tests add files with setFile().
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/game_thread.h"

namespace mzo::testing {

// Drains the game-thread queue until pred() holds or the time runs out.
inline bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The deadline is tested only between drains, so a long task can overrun it; a pred that already
  // holds gives true even with a zero timeout.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Sleeps only when nothing ran, so a backlog is worked through without delay and an idle wait
    // does not spin.
    if (engine::GameThreadQueue::shared().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HttpTestServer {
 public:
  struct Hit {
    std::string method;
    std::string path;
    // The client's side of the connection: hits with the same port normally came over one reused
    // connection.
    int remotePort;
  };

  HttpTestServer() {
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    installRoutes();
    // A hit counts when the request arrives, before it is answered: a client that has its
    // answer always finds its hit (a logger runs only after the answer has gone out).
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      {
        std::lock_guard lock(mutex_);
        hits_.push_back(Hit{req.method, req.path, req.remote_port});
      }
      hitsChanged_.notify_all();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpTestServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  httplib::Server& server() { return server_; }

  // Served at /files/<name>; remove with removeFile.
  void setFile(const std::string& name, std::string content) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(content);
  }
  void removeFile(const std::string& name) {
    std::lock_guard lock(mutex_);
    files_.erase(name);
  }
  std::vector<Hit> hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  // Waits until a request for path has reached the server: its transfer is then under way.
  bool waitUntilStarted(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return hitsChanged_.wait_for(lock, limit, [&] {
      return std::any_of(hits_.begin(), hits_.end(), [&](const Hit& h) { return h.path == path; });
    });
  }
  size_t hitCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& h : hits_) n += h.path == path;
    return n;
  }

 private:
  void installRoutes() {
    // "<METHOD>|<body>|<X-Test header>"
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + "|" + req.body + "|" + req.get_header_value("X-Test"), "text/plain");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    server_.Put("/echo", echo);
    server_.Delete("/echo", echo);
    // Tiny and never compressed: what a latency measurement wants.
    server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "application/octet-stream");
    });
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status " + std::string(req.matches[1]), "text/plain");
    });
    // /redirect/N answers after N redirects.
    server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        res.set_redirect("/redirect/" + std::to_string(n - 1));
      }
    });
    // Sends part of a chunked body, then drops the connection.
    server_.Get("/close-mid-body", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        // The second call comes with offset 1000 and returns false without done(), so the client
        // never gets the closing chunk.
        if (offset > 0) return false;
        std::string chunk(1000, 'c');
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    });
    // Announces 10000 bytes, sends 4000.
    server_.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(10000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= 4000) return false;
        std::string part(4000, 't');
        sink.write(part.data(), part.size());
        return true;
      });
    });
    // N bytes of 'x', with a length (/big/N) or chunked (/big-chunked/N).
    server_.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      size_t total = std::stoull(req.matches[1]);
      res.set_content_provider(total, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        // length is what is still owed: /big/100000 goes out as 65536 bytes, then 34464.
        sink.write(block.data(), std::min(length, block.size()));
        return true;
      });
    });
    server_.Get(R"(/big-chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      size_t total = std::stoull(req.matches[1]);
      res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        // Tested before the subtraction below, which is unsigned and would wrap once offset passed
        // total; done() sends the closing chunk.
        if (offset >= total) {
          sink.done();
          return true;
        }
        sink.write(block.data(), std::min(total - offset, block.size()));
        return true;
      });
    });
    // Trickles a byte every 20 ms for up to 10 s: a transfer that is still running.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
        // offset counts the bytes sent, one per step, so 500 steps of 20 ms give the 10 s.
        if (stopping_ || offset >= 500) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink.write("s", 1);
        return true;
      });
    });
    server_.Get("/files/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The route's pattern also matches slashes, so a stored name may look like a nested path.
      auto it = files_.find(req.matches[1]);
      if (it == files_.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<Hit> hits_;
  mutable std::condition_variable hitsChanged_;
};

}  // namespace mzo::testing
