// The tap under every transfer: it hears what the network answered, or answers instead.
#include "platform/net/network_tap.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/http_client.h"
#include "support/http_test_server.h"

namespace {

using mzo::testing::HttpTestServer;
using mzo::testing::pumpUntil;

// Plays both roles of a tap: it records what it is shown, or, with answers set, supplies reply
// itself. The reply needs at least three characters, because substr(3) throws on a shorter one.
struct Tap : engine::NetworkTap {
  std::mutex mutex;
  std::vector<engine::NetworkExchange> seen;
  bool answers = false;
  std::string reply;
  bool answer(engine::NetworkExchange& x) override {
    if (!answers) return false;
    x.completed = true;
    x.status = 200;
    // Cuts the reply after three characters with a progress step between the pieces, so the client
    // has to join them again.
    x.steps = {{false, reply.substr(0, 3), 0, 0}, {true, {}, 3, 3}, {false, reply.substr(3), 0, 0}};
    return true;
  }
  void observe(const engine::NetworkExchange& x) override {
    std::lock_guard lock(mutex);
    seen.push_back(x);
  }
};

class NetworkTapTest : public ::testing::Test {
 protected:
  // The tap is global to the process; left in place, it would also hear or answer the next test's
  // requests.
  void TearDown() override { engine::setNetworkTap(nullptr); }

  engine::HttpResponse post(engine::HttpClient& client, const std::string& url, const std::string& body) {
    // Shared ownership keeps both objects alive for the callback, even if it runs after pumpUntil
    // has given up and post has returned.
    auto response = std::make_shared<engine::HttpResponse>();
    auto done = std::make_shared<bool>(false);
    engine::HttpRequest request;
    request.type = engine::HttpRequest::Type::Post;
    request.url = url;
    request.body = body;
    client.send(request, [response, done](const engine::HttpResponse& r) {
      *response = r;
      *done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return *done; }));
    return *response;
  }
};

TEST_F(NetworkTapTest, HearsTheRequestAndEveryPieceOfTheAnswer) {
  HttpTestServer server;
  auto tap = std::make_shared<Tap>();
  engine::setNetworkTap(tap);
  engine::HttpClient client;
  engine::HttpResponse r = post(client, server.url("/echo"), "hello tap");
  ASSERT_TRUE(r.succeed) << r.errorBuffer;
  client.shutdown();
  std::lock_guard lock(tap->mutex);
  ASSERT_EQ(tap->seen.size(), 1u);
  const auto& x = tap->seen[0];
  EXPECT_EQ(x.method, "POST");
  EXPECT_EQ(x.url, server.url("/echo"));
  EXPECT_EQ(x.body, "hello tap");
  EXPECT_TRUE(x.completed);
  EXPECT_EQ(x.status, 200);
  std::string body;
  // Progress steps carry counts, not content, so only the other steps are joined to rebuild the
  // body.
  for (const auto& step : x.steps)
    if (!step.progress) body += step.bytes;
  EXPECT_EQ(body, r.body);
}

TEST_F(NetworkTapTest, AnAnsweringTapStandsForTheNetwork) {
  HttpTestServer server;
  auto tap = std::make_shared<Tap>();
  tap->answers = true;
  tap->reply = "{\"from\":\"tap\"}";
  engine::setNetworkTap(tap);
  engine::HttpClient client;
  engine::HttpResponse r = post(client, server.url("/echo"), "x");
  client.shutdown();
  EXPECT_TRUE(r.succeed);
  EXPECT_EQ(r.body, tap->reply);
  EXPECT_TRUE(server.hits().empty()) << "the server was asked";
  std::lock_guard lock(tap->mutex);
  // An exchange the tap answered itself is not handed to observe as well.
  EXPECT_TRUE(tap->seen.empty());
}

TEST_F(NetworkTapTest, APlayedBackAnswerKeepsTheSizeLimit) {
  auto tap = std::make_shared<Tap>();
  tap->answers = true;
  tap->reply = std::string(64, 'x');
  engine::setNetworkTap(tap);
  engine::HttpClient::Options small;
  // The tap sends 3 and then 61 bytes, 64 in all, against a limit of 16. Nothing has to listen at
  // the URL, since the tap answers first.
  small.maxResponseBytes = 16;
  engine::HttpClient client(small);
  engine::HttpResponse r = post(client, "http://127.0.0.1:9/nowhere", "");
  client.shutdown();
  EXPECT_FALSE(r.succeed);
  EXPECT_NE(r.errorBuffer.find("larger than 16"), std::string::npos) << r.errorBuffer;
}

}  // namespace
