#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "support/http_test_server.h"
#include "support/log_capture.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using mzo::testing::HttpTestServer;
using mzo::testing::LogCapture;
using mzo::testing::pumpUntil;

namespace {

struct Result {
  bool done = false;
  HttpResponse response;
  // The thread the callback ran on, to be compared with the test's own.
  std::thread::id thread;
};

Result fetch(HttpClient& client, HttpRequest request) {
  // Shared with the callback, so that an answer arriving after the wait has given up still writes
  // to a living object.
  auto result = std::make_shared<Result>();
  client.send(std::move(request), [result](const HttpResponse& r) {
    result->response = r;
    result->thread = std::this_thread::get_id();
    result->done = true;
  });
  // EXPECT, since ASSERT can't be used in a function that returns a value. After a failed wait the
  // caller gets a default Result with done still false.
  EXPECT_TRUE(pumpUntil([&] { return result->done; }));
  return *result;
}

HttpRequest get(const std::string& url, std::string tag = "") {
  HttpRequest r;
  r.url = url;
  r.tag = std::move(tag);
  return r;
}

}  // namespace

TEST(HttpClient, EveryMethodCarriesHeadersBodyAndTagAndAnswersOnTheGameThread) {
  HttpTestServer server;
  HttpClient client;
  LogCapture quiet;
  const std::pair<HttpRequest::Type, std::string> methods[] = {
      {HttpRequest::Type::Get, "GET"},
      {HttpRequest::Type::Post, "POST"},
      {HttpRequest::Type::Put, "PUT"},
      {HttpRequest::Type::Delete, "DELETE"},
  };
  for (const auto& [type, name] : methods) {
    SCOPED_TRACE(name);
    HttpRequest request;
    request.type = type;
    request.url = server.url("/echo");
    // The method name is part of the header value, so an echo of another request wouldn't match.
    request.headers = {"X-Test: hello " + name, "Content-Type: application/json"};
    request.body = type == HttpRequest::Type::Get ? "" : R"({"n":1})";
    request.tag = "tag-" + name;
    Result r = fetch(client, request);
    EXPECT_TRUE(r.response.succeed);
    EXPECT_EQ(r.response.responseCode, 200);
    EXPECT_EQ(r.response.tag, "tag-" + name);
    // /echo answers with method, body and X-Test value joined by bars, for example
    // POST|{"n":1}|hello POST.
    EXPECT_EQ(r.response.body, name + "|" + request.body + "|hello " + name);
    EXPECT_EQ(r.response.errorBuffer, "");
    EXPECT_EQ(r.thread, std::this_thread::get_id());
  }
  HttpRequest emptyPost;
  emptyPost.type = HttpRequest::Type::Post;
  emptyPost.url = server.url("/echo");
  // Without a body and an X-Test header the last two fields stay empty.
  EXPECT_EQ(fetch(client, emptyPost).response.body, "POST||");
}

TEST(HttpClient, FailuresAreReportedWithTheirCause) {
  HttpTestServer server;
  HttpClient client;
  LogCapture logs;
  // Taken from the client's options, so the size cases follow the default cap.
  const int64_t cap = client.options().maxResponseBytes;
  struct Case {
    std::string path;
    bool succeed;
    // Transfers that break off or grow too large still report 200, because the status line arrived
    // before the failure.
    long code;
    // The text of a 404 or 500 reply is kept, while a broken or oversized transfer delivers none
    // of its bytes.
    std::string body;
    // Part of the expected message. An empty fragment matches any text, and "edirect" leaves out
    // the first letter so that its case doesn't matter.
    std::string errorFragment;
  };
  const Case cases[] = {
      {"/status/404", false, 404, "status 404", "404"},
      {"/status/500", false, 500, "status 500", "500"},
      {"/redirect/5", true, 200, "arrived", ""},
      {"/redirect/6", false, 302, "", "edirect"},
      {"/close-mid-body", false, 200, "", ""},
      {"/truncated", false, 200, "", ""},
      {"/big/" + std::to_string(cap), true, 200, std::string(static_cast<size_t>(cap), 'x'), ""},
      {"/big/" + std::to_string(cap + 1), false, 200, "", "larger than"},
      {"/big-chunked/" + std::to_string(cap + 1), false, 200, "", "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = fetch(client, get(server.url(c.path)));
    EXPECT_EQ(r.response.succeed, c.succeed);
    EXPECT_EQ(r.response.responseCode, c.code);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not bodies as long as the
    // cap.
    EXPECT_TRUE(r.response.body == c.body) << "body of " << r.response.body.size() << " bytes";
    EXPECT_EQ(r.response.errorBuffer.empty(), c.succeed) << r.response.errorBuffer;
    EXPECT_NE(r.response.errorBuffer.find(c.errorFragment), std::string::npos) << r.response.errorBuffer;
  }
}

TEST(HttpClient, NothingListeningIsAFailureWithoutStatus) {
  int port;
  {
    HttpTestServer gone;
    port = gone.port();
  }
  HttpClient client;
  LogCapture logs;
  Result r = fetch(client, get("http://127.0.0.1:" + std::to_string(port) + "/echo"));
  EXPECT_FALSE(r.response.succeed);
  // 0 means that no HTTP reply came at all.
  EXPECT_EQ(r.response.responseCode, 0);
  EXPECT_FALSE(r.response.errorBuffer.empty());
  // A scheme other than HTTP fails as well, and the empty body shows that no file content was
  // read.
  Result bad = fetch(client, get("file:///etc/passwd"));
  EXPECT_FALSE(bad.response.succeed);
  EXPECT_EQ(bad.response.body, "");
}

TEST(HttpClient, SequentialRequestsReuseOneConnectionAndKeepTheirOrder) {
  HttpTestServer server;
  HttpClient client;
  std::vector<std::string> order;
  // All eight are sent without waiting in between, so their order is up to the client.
  for (int i = 0; i < 8; ++i) {
    client.send(get(server.url("/echo"), std::to_string(i)),
                [&order](const HttpResponse& r) { order.push_back(r.tag); });
  }
  ASSERT_TRUE(pumpUntil([&] { return order.size() == 8; }));
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
  std::set<int> ports;
  // remotePort is the client's end of the connection. Separate connections would normally show
  // different ports, so a single value means that one was reused.
  for (const auto& hit : server.hits()) ports.insert(hit.remotePort);
  EXPECT_EQ(ports.size(), 1u);
}

TEST(HttpClient, ShutdownStopsTheTransferAndSilencesCallbacks) {
  HttpTestServer server;
  LogCapture logs;
  int calls = 0;
  {
    HttpClient client;
    // One answered but not yet delivered, one in progress, one queued.
    client.send(get(server.url("/echo")), [&](const HttpResponse&) { ++calls; });
    while (engine::GameThreadQueue::shared().pending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.send(get(server.url("/slow")), [&](const HttpResponse&) { ++calls; });
    client.send(get(server.url("/echo")), [&](const HttpResponse&) { ++calls; });
    EXPECT_TRUE(server.waitUntilStarted("/slow"));
    auto start = std::chrono::steady_clock::now();
    client.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    client.send(get(server.url("/echo")), [&](const HttpResponse&) { ++calls; });
    EXPECT_TRUE(logs.contains("shut down"));
  }
  engine::GameThreadQueue::shared().drain();
  EXPECT_EQ(calls, 0);
}

// The total time-out ends a transfer that is still trickling in, and the client goes on.
TEST(HttpClient, TotalTimeOutEndsARunningTransfer) {
  HttpTestServer server;
  HttpClient::Options options;
  options.totalTimeoutMs = 300;
  HttpClient client(options);
  LogCapture logs;
  auto start = std::chrono::steady_clock::now();
  Result slow = fetch(client, get(server.url("/slow")));
  EXPECT_FALSE(slow.response.succeed);
  // The bytes received before the time-out are not handed over.
  EXPECT_EQ(slow.response.body, "");
  EXPECT_NE(slow.response.errorBuffer.find("timed out"), std::string::npos) << slow.response.errorBuffer;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(logs.contains("/slow"));
  Result next = fetch(client, get(server.url("/ping")));
  EXPECT_TRUE(next.response.succeed) << next.response.errorBuffer;
}

TEST(HttpClient, AHeaderWithALineBreakIsRefusedUnsent) {
  HttpTestServer server;
  HttpClient client;
  LogCapture logs;
  // CR LF, a bare LF and a CR at the very end all count as line breaks.
  for (const char* header : {"X-Test: a\r\nX-Injected: b", "X-Test: a\nX-Injected: b", "X-Test: a\r"}) {
    SCOPED_TRACE(header);
    HttpRequest request = get(server.url("/echo"));
    // The bad header comes second, so checking the first entry alone wouldn't find it.
    request.headers = {"Accept: */*", header};
    Result r = fetch(client, request);
    EXPECT_FALSE(r.response.succeed);
    EXPECT_EQ(r.response.responseCode, 0);
    EXPECT_NE(r.response.errorBuffer.find("line break"), std::string::npos) << r.response.errorBuffer;
  }
  // The failures could also have come after sending; an empty hit list shows that no request
  // reached the server.
  EXPECT_TRUE(server.hits().empty());
  EXPECT_TRUE(logs.contains("line break"));
  HttpRequest fine = get(server.url("/echo"));
  fine.headers = {"X-Test: a b"};
  EXPECT_EQ(fetch(client, fine).response.body, "GET||a b");
}
