#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "platform/game_thread.h"
#include "services/dispather.h"
#include "services/parse.h"
#include "support/host_recording.h"
#include "support/log_capture.h"

namespace {

using mzo::testing::LogCapture;
using mzo::testing::RecordingHost;
using mzo::testing::ScopedRecordingBackend;
using mzo::testing::ScopedRecordingHost;

class DispatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Work left in the queue is run before the tables are emptied. The clear also restarts the
    // sequence numbers, which is why tests can expect the first sequenced send to get 1.
    engine::GameThreadQueue::shared().drain();
    Dispather::clear();
  }
  void TearDown() override {
    engine::GameThreadQueue::shared().drain();
    Dispather::clear();
  }
  // Plays the part of the game thread and returns how many queued jobs ran, which one test uses to
  // see that two jobs shared a drain.
  size_t pump() { return engine::GameThreadQueue::shared().drain(); }
  static Json::Value obj(const std::string& key, const Json::Value& v) {
    Json::Value o(Json::objectValue);
    o[key] = v;
    return o;
  }

  // Members are built before SetUp and destroyed after TearDown, so the recording host and the log
  // capture are in place for the drains in both.
  ScopedRecordingHost host;
  LogCapture log;
};

TEST_F(DispatherTest, EnvelopeIsStyledAndOmitsNullParameters) {
  Dispather::send("review", Json::Value());
  auto m = host->last();
  // Compared as exact text: three spaces of indentation, a newline at the end, and no
  // "calling_method_params" member at all when the parameters are null.
  EXPECT_EQ(m.envelope, "{\n   \"calling_method_name\" : \"review\"\n}\n");
  Dispather::send("openURL", obj("url", "https://example.org"));
  m = host->last();
  EXPECT_EQ(m.name, "openURL");
  EXPECT_EQ(m.params["url"].asString(), "https://example.org");
  EXPECT_NE(m.envelope.find("\"calling_method_params\" : {"), std::string::npos);
}

TEST_F(DispatherTest, ReplyReachesTheCallbackOnTheGameThreadOnly) {
  int calls = 0;
  std::string uuid;
  Dispather::getUUID([&](const Json::Value& reply) {
    ++calls;
    uuid = reply["uuid"].asString();
  });
  Dispather::receive("getUUID", obj("uuid", "abc"));
  // receive() only queues the reply. The callback must not have run yet, although the call has
  // returned.
  EXPECT_EQ(calls, 0);
  pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(uuid, "abc");
}

TEST_F(DispatherTest, HostAnsweringInsideDeliverDoesNotDeadlock) {
  // The host replies while send() is still on the stack of the same thread. If send() held an
  // ordinary lock on the tables during delivery, receiveEnvelope would wait for it forever.
  host->respondWith([](const RecordingHost::Message& m) {
    Json::Value reply(Json::objectValue);
    reply["echo"] = m.name;
    Dispather::receiveEnvelope(RecordingHost::replyEnvelope(m.name, reply));
  });
  std::string got;
  Dispather::send("t_sync", Json::Value(), [&](const Json::Value& p) { got = p["echo"].asString(); });
  pump();
  EXPECT_EQ(got, "t_sync");
  host->respondWith({});
}

TEST_F(DispatherTest, SecondSendReplacesTheFirstCallback) {
  int first = 0, second = 0;
  // The table has one slot for each name, so the second send overwrites this callback. A delivery
  // doesn't use the slot up, which is why two replies count twice.
  Dispather::send("fbShare", Json::Value(), [&](const Json::Value&) { ++first; });
  Dispather::send("fbShare", Json::Value(), [&](const Json::Value&) { ++second; });
  Dispather::receive("fbShare", obj("status", 0));
  Dispather::receive("fbShare", obj("status", 0));  // a reply delivered twice calls twice
  pump();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
}

TEST_F(DispatherTest, EmptyCallbackErasesTheEarlierOne) {
  int calls = 0;
  Dispather::send("showCBMore", Json::Value(), [&](const Json::Value&) { ++calls; });
  // Sending without a callback also clears the slot, so a late reply to the earlier send can't
  // reach a callback nobody expects any more.
  Dispather::send("showCBMore", Json::Value());
  Dispather::receive("showCBMore", Json::Value());
  pump();
  EXPECT_EQ(calls, 0);
}

TEST_F(DispatherTest, SequencedSendsCarrySeqAndRouteByIt) {
  int got = 0, plain = 0;
  // A sequenced send stores its callback under the name plus a number, here "fbInvite1", and puts
  // "1" into the parameters as "seq". A reply with that "seq" finds the same key again.
  EXPECT_EQ(Dispather::send("fbInvite", Json::Value(), [&](const Json::Value&) { ++got; }, true), "fbInvite1");
  EXPECT_EQ(host->last().params["seq"].asString(), "1");
  Dispather::set("fbInvite", [&](const Json::Value&) { ++plain; });
  Dispather::receive("fbInvite", Json::Value(Json::objectValue));  // no seq: the plain name
  Dispather::receive("fbInvite", obj("seq", "1"));
  pump();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(plain, 1);
  // One counter serves all names, so "x" gets 2 after "fbInvite" took 1. After clear() it starts
  // again at 1.
  EXPECT_EQ(Dispather::send("x", Json::Value(), {}, true), "x2");
  Dispather::clear();
  EXPECT_EQ(Dispather::send("x", Json::Value(), {}, true), "x1");
}

TEST_F(DispatherTest, ResetRemovesExactlyTheName) {
  int plain = 0, sequenced = 0;
  Dispather::set("a", [&](const Json::Value&) { ++plain; });
  Dispather::send("a", Json::Value(), [&](const Json::Value&) { ++sequenced; }, true);
  // Removes the key "a" only. The sequenced callback sits under "a1", and a reply with "seq" 1
  // still finds it.
  Dispather::reset("a");
  EXPECT_FALSE(Dispather::_callbacks.has("a"));
  EXPECT_TRUE(Dispather::_callbacks.has("a1"));
  Dispather::receive("a", Json::Value());
  Dispather::receive("a", obj("seq", "1"));
  pump();
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(sequenced, 1);
}

TEST_F(DispatherTest, ReplyAfterClearIsDroppedButThePreCallbackRuns) {
  int calls = 0, pre = 0;
  Dispather::PRE_CALLBACKS.set("t_pre", [&](const Json::Value&) { ++pre; });
  // The callback is looked up when the queue is drained, not when the reply arrives, so the reply
  // queued before the clear finds nothing either. Both pre-callback runs are unaffected.
  Dispather::send("t_pre", Json::Value(), [&](const Json::Value&) { ++calls; });
  Dispather::receive("t_pre", Json::Value());  // queued before the clear …
  Dispather::clear();
  Dispather::receive("t_pre", Json::Value());  // … and after it
  pump();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pre, 2);
  EXPECT_TRUE(Dispather::PRE_CALLBACKS.has("t_pre"));
  // clear() leaves pre-callbacks in place, and this one refers to local variables of the test.
  Dispather::PRE_CALLBACKS.erase("t_pre");
}

// A recorder hears each host message as it arrives; a replayer drops the live ones.
TEST_F(DispatherTest, TheInboundObserverHearsEachHostMessageAndMayDropIt) {
  std::vector<std::string> heard;
  int calls = 0;
  Dispather::send("t_in", Json::Value(), [&](const Json::Value&) { ++calls; });
  // Returning false drops the message. The observer is asked during receive(), so it has heard
  // both messages before it is removed, ahead of the pump.
  Dispather::setInboundObserver([&](const std::string& name, const Json::Value& params) {
    heard.push_back(name + ":" + params["v"].asString());
    return params["v"].asString() != "drop";
  });
  Dispather::receive("t_in", obj("v", "keep"));
  Dispather::receive("t_in", obj("v", "drop"));
  Dispather::setInboundObserver({});
  pump();
  EXPECT_EQ(heard, (std::vector<std::string>{"t_in:keep", "t_in:drop"}));
  EXPECT_EQ(calls, 1);
}

// What a pre-callback posts and the reply itself reach the game in the same drain, even while
// the game thread drains as the host speaks.
TEST_F(DispatherTest, APreCallbacksWorkAndItsReplyArriveTogether) {
  std::atomic<int> order{0};
  int credited = -1, replied = -1;
  Dispather::PRE_CALLBACKS.set("t_together", [&](const Json::Value&) {
    // Stands for work such as a credit that must reach the game before the reply does. `order`
    // numbers the two jobs as they run: 1 here and 2 in the reply callback.
    engine::runOnGameThread([&] { credited = ++order; });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a drain in between must not split them
  });
  Dispather::send("t_together", Json::Value(), [&](const Json::Value&) { replied = ++order; });
  std::atomic<bool> done{false};
  std::thread hostThread([&] {
    Dispather::receive("t_together", Json::Value());
    done = true;
  });
  size_t ranFirst = 0;
  while (!done) {
    size_t ran = pump();
    // Keeps the size of the first drain that ran anything. Two means the posted work and the reply
    // came together, and one would mean a drain got in between them.
    if (ran && !ranFirst) ranFirst = ran;
  }
  hostThread.join();
  // The host thread may finish after the last drain of the loop has found nothing, and then both
  // jobs are still waiting here.
  if (!ranFirst) ranFirst = pump();
  Dispather::PRE_CALLBACKS.erase("t_together");
  EXPECT_EQ(ranFirst, 2u);
  EXPECT_EQ(credited, 1);
  EXPECT_EQ(replied, 2);
}

TEST_F(DispatherTest, BackendFamilyNeverReachesTheHost) {
  ScopedRecordingBackend backend;
  for (const char* name : {"pf_login", "pf_islogin", "pf_read", "pf_save", "pf_func", "pf_log", "pf_top", "pf_rank", "pf_job"}) {
    Dispather::send(name, obj("tablename", "GameData"), [](const Json::Value&) {});
  }
  EXPECT_EQ(host->count(), 0u);
  EXPECT_EQ(backend->calls().size(), 9u);
  EXPECT_TRUE(backend->calls()[0].hasCallback);
  // The callback goes along to the backend client and takes no slot in the table of host
  // callbacks.
  EXPECT_EQ(Dispather::_callbacks.size(), 0u);
  Dispather::clear();
  // clear() is passed on to the backend client. The count is 1 because this client was installed
  // after the clear in SetUp.
  EXPECT_EQ(backend->clears(), 1);
}

TEST_F(DispatherTest, WithoutABackendClientEachNameIsLoggedOnce) {
  Dispather::send("pf_read", Json::Value());
  Dispather::send("pf_read", Json::Value());
  EXPECT_EQ(host->count(), 0u);
  int lines = 0;
  // Counts only the lines that quote the name, so two sends with one line between them show that
  // the second was not reported again.
  for (const auto& l : log.lines()) lines += l.find("\"pf_read\"") != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1);
}

TEST_F(DispatherTest, NoHostDropsSilentlyAndKeepsTheCallback) {
  // Takes the recording host away. The callback is still stored although nothing is delivered and,
  // unlike with a missing backend client, nothing is logged.
  Dispather::setHostChannel(nullptr);
  Dispather::send("email", Json::Value(), [](const Json::Value&) {});
  EXPECT_TRUE(Dispather::_callbacks.has("email"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DispatherTest, ConvenienceSenders) {
  Dispather::email();
  Dispather::notify();
  Dispather::review();
  Dispather::getAppName({});
  Dispather::buy("com.x.cp001", {});
  Dispather::showCBADs("lobby");
  Dispather::showCBVideo({});
  Dispather::fbInvite("https://l", {});
  Dispather::event("totalspin");
  auto m = host->messages();
  // Fatal on a mismatch because the checks below index up to m[8]. The indexes follow the order of
  // the calls above, so buy is m[4].
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(host->names(), (std::vector<std::string>{"email", "notify", "review", "getAppName", "buy", "showCBADs",
                                                     "showCBVideo", "fbInvite", "umeng_on_event"}));
  EXPECT_TRUE(m[0].params.isNull());
  EXPECT_EQ(m[4].params["sku"].asString(), "com.x.cp001");
  EXPECT_EQ(m[5].params["location"].asString(), "lobby");
  EXPECT_EQ(m[7].params["appLinkUrl"].asString(), "https://l");
  EXPECT_EQ(m[8].params["eventId"].asString(), "totalspin");
}

TEST_F(DispatherTest, Cpp2n) {
  // A method without special handling comes back as its own name. Text that doesn't parse, or
  // whose root is not an object, gives an empty answer.
  EXPECT_EQ(Dispather::cpp2n(std::string("{\"method\":\"other\"}")), "other");
  EXPECT_EQ(Dispather::cpp2n(std::string("not json")), "");
  EXPECT_EQ(Dispather::cpp2n(std::string("[1]")), "");
  EXPECT_EQ(Dispather::cpp2n(std::string("{\"method\":\"jiemi\",\"data\":\"abc\"}")), "\x60\x63\x62");
  EXPECT_EQ(Dispather::cpp2n(std::string("{\"method\":\"plugins\"}")), "");
  Dispather::setPluginsProvider([] { return std::string("{\"misc\":{}}"); });
  EXPECT_EQ(Dispather::cpp2n(std::string("{\"method\":\"plugins\"}")), "{\"misc\":{}}");
  // The provider is static like the tables, so it is taken out again to keep later tests from
  // seeing its answer.
  Dispather::setPluginsProvider({});
}

// "method", "data" and "seq" are read as text: a host that writes a number means its digits.
TEST_F(DispatherTest, Cpp2nReadsItsMembersAsText) {
  struct Case { const char* request; std::string answer; };
  // Numbers and booleans are turned into text, so 5 answers "5" and the data 123 is treated like
  // "123". Objects, arrays and missing members count as empty text.
  const Case cases[] = {{"{\"method\":\"other\"}", "other"},
                        {"{\"method\":5}", "5"},
                        {"{\"method\":true}", "true"},
                        {"{\"method\":{}}", ""},
                        {"{\"method\":[\"jiemi\"]}", ""},
                        {"{}", ""},
                        {"{\"method\":\"jiemi\",\"data\":123}", "032"},
                        {"{\"method\":\"jiemi\",\"data\":{\"a\":1}}", ""},
                        {"{\"method\":\"jiemi\"}", ""}};
  for (const auto& c : cases) EXPECT_EQ(Dispather::cpp2n(std::string(c.request)), c.answer) << c.request;
}

TEST_F(DispatherTest, ReplySeqIsReadAsText) {
  int calls = 0;
  Dispather::send("fbShare", Json::Value(), [&](const Json::Value&) { ++calls; }, true);
  // The number 1 and the text "1" both lead to the key "fbShare1". The third envelope asks for
  // "fbShare2", which has no callback, so two calls remain.
  Dispather::receiveEnvelope("{\"calling_method_name\":\"fbShare\",\"calling_method_params\":{\"seq\":1}}");
  Dispather::receiveEnvelope("{\"calling_method_name\":\"fbShare\",\"calling_method_params\":{\"seq\":\"1\"}}");
  Dispather::receiveEnvelope("{\"calling_method_name\":\"fbShare\",\"calling_method_params\":{\"seq\":2}}");
  pump();
  EXPECT_EQ(calls, 2);
}

TEST_F(DispatherTest, BadHostEnvelopesGetOneLineEach) {
  int calls = 0;
  // Adds 1 for null parameters and 100 for others, so the final count of 2 proves both how often
  // the callback ran and what it was given.
  Dispather::set("ok", [&](const Json::Value& p) { calls += p.isNull() ? 1 : 100; });
  struct Case { std::string text; const char* line; };
  // Parameters of the wrong type cost a log line, but the call still arrives with null in their
  // place. Explicit null parameters are accepted without a line. The 100000 open brackets must end
  // in a log line too, not in an exception or an exhausted stack.
  const Case cases[] = {{"this is not json", "root is null"},
                        {"", "root is null"},
                        {"[1,2,3]", "not an object"},
                        {"{\"calling_method_params\":{}}", "without \"calling_method_name\""},
                        {"{\"calling_method_name\":17}", "without \"calling_method_name\""},
                        {"{\"calling_method_name\":\"ok\",\"calling_method_params\":[1]}", "are not an object"},
                        {"{\"calling_method_name\":\"ok\",\"calling_method_params\":null}", nullptr},
                        {std::string(100000, '[') , "root is null"}};
  for (const auto& c : cases) {
    size_t before = log.lines().size();
    Dispather::receiveEnvelope(c.text);
    auto lines = log.lines();
    if (c.line) {
      // Fatal on a mismatch, so lines.back() below is never called on an empty list and always
      // looks at the line this envelope caused.
      ASSERT_EQ(lines.size(), before + 1) << c.text.substr(0, 60);
      EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    } else {
      EXPECT_EQ(lines.size(), before);
    }
  }
  pump();
  EXPECT_EQ(calls, 2);  // the two "ok" envelopes, each with null parameters
}

TEST_F(DispatherTest, TenMebibyteEnvelopes) {
  // 10 * 1024 * 1024 is 10485760 bytes. The value makes the full round trip through envelope() and
  // receiveEnvelope(), so a size limit or a cut on the way would show in the length.
  std::string payload(10 * 1024 * 1024, 'x');
  std::string received;
  Dispather::set("big", [&](const Json::Value& p) { received = p["blob"].asString(); });
  Json::Value params(Json::objectValue);
  params["blob"] = payload;
  Dispather::receiveEnvelope(Dispather::envelope("big", params));
  pump();
  EXPECT_EQ(received.size(), payload.size());
  std::string junk(10 * 1024 * 1024, '{');
  Dispather::receiveEnvelope(junk);
  EXPECT_TRUE(log.contains("root is null"));
}

TEST_F(DispatherTest, ThrowingCallbacksStopAtTheBridge) {
  // The pre-callback throws inside receive() and the callback inside the drain, so each needs its
  // own guard. The first exception must not keep the reply from being queued. Only the first log
  // line can quote a message, because an int carries none.
  Dispather::PRE_CALLBACKS.set("boom", [](const Json::Value&) { throw std::runtime_error("pre"); });
  Dispather::set("boom", [](const Json::Value&) { throw 42; });
  EXPECT_NO_THROW(Dispather::receive("boom", Json::Value()));
  EXPECT_NO_THROW(pump());
  EXPECT_TRUE(log.contains("pre-callback for \"boom\" threw: pre"));
  EXPECT_TRUE(log.contains("callback for \"boom\" threw"));
  Dispather::PRE_CALLBACKS.erase("boom");
}

TEST_F(DispatherTest, NonObjectParametersAreNotSent) {
  // An array has no room for a named "seq" member, so the message goes out with an object that
  // holds just the sequence number.
  Dispather::send("arr", Json::Value(Json::arrayValue), {}, true);
  EXPECT_EQ(host->last().params["seq"].asString(), "1");
  EXPECT_TRUE(log.contains("not an object"));
}

// The host thread delivers replies while the game thread sends, resets and clears; the
// tables are shared and must never be touched at the same time (run under TSan in CI).
TEST_F(DispatherTest, HostThreadAndGameThreadShareTheTablesSafely) {
  std::atomic<bool> stop{false};
  std::atomic<int> pre{0};
  std::atomic<int> hostRounds{0};
  int delivered = 0;
  Dispather::PRE_CALLBACKS.set("race", [&](const Json::Value&) { ++pre; });
  std::thread hostThread([&] {
    int i = 0;
    while (!stop) {
      Json::Value p(Json::objectValue);
      if (i % 3 == 0) p["seq"] = std::to_string(i % 7);
      Dispather::receiveEnvelope(Dispather::envelope("race", p));
      hostRounds = ++i;
    }
  });
  // The game thread goes on until both threads have done their share, however the scheduler
  // interleaves them (on one core the host thread may not run at all for thousands of rounds).
  const auto bothWorked = [&] { return hostRounds.load() >= 2000 && pre.load() > 0 && delivered > 0; };
  for (int round = 0; round < 2000 || !bothWorked(); ++round) {
    Dispather::send("race", Json::Value(), [&](const Json::Value&) { ++delivered; }, round % 2 == 0);
    if (round % 5 == 0) Dispather::reset("race");
    if (round % 97 == 0) Dispather::clear();
    Dispather::set("race", [&](const Json::Value&) { ++delivered; });
    // Subsystems install pre-callbacks on the game thread while the host looks them up.
    Dispather::PRE_CALLBACKS.set("race_" + std::to_string(round % 13), [](const Json::Value&) {});
    if (round % 50 == 0) Dispather::PRE_CALLBACKS.set("race", [&](const Json::Value&) { ++pre; });
    pump();
  }
  stop = true;
  hostThread.join();
  pump();
  EXPECT_GT(pre.load(), 0);
  EXPECT_GT(delivered, 0);
  Dispather::PRE_CALLBACKS.erase("race");
  for (int i = 0; i < 13; ++i) Dispather::PRE_CALLBACKS.erase("race_" + std::to_string(i));
}

}  // namespace
