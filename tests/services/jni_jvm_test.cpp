// The JNI entries against a real JVM: the test binary embeds one (once per process), the
// Java host class loads build/lib/libmzo.so, and messages cross in both directions.
#include <jni.h>

#include <chrono>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/game_thread.h"
#include "services/dispather.h"
#include "services/jni/jni_host.h"
#include "support/jvm.h"
#include "support/log_capture.h"

// The JVM keeps internal allocations until the process ends; LeakSanitizer is told about
// them only (the bridge's own code paths are leak-checked in test_services).
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\n"; }

namespace {

using mzo::testing::LogCapture;

// Everything the JVM prints (-Xcheck:jni warnings included) comes through here.
std::mutex g_jvmOutputMutex;
// Shared between the JVM's printing threads and the test thread, so it is touched only with
// g_jvmOutputMutex held.
std::string g_jvmOutput;

// A message longer than the buffer is cut to 2047 characters, so only its start is kept. The
// return value is still the full length, which is what vfprintf would report to its caller.
jint captureJvmOutput(FILE*, const char* format, va_list args) {
  char buffer[2048];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard lock(g_jvmOutputMutex);
  g_jvmOutput += buffer;
  return n;
}

// The swap empties the buffer in the same locked step that reads it, so a piece of output is
// handed out once and cannot be blamed on a later test.
std::string takeJvmOutput() {
  std::lock_guard lock(g_jvmOutputMutex);
  std::string out;
  out.swap(g_jvmOutput);
  return out;
}

// Values for the Java helper's static int field "mode"; setMode writes them as they are, so both
// sides have to agree on the numbers.
constexpr int kSilent = 0, kEcho = 1, kEchoFromThread = 2, kThrow = 3, kEchoFromWorker = 4;

// gtest runs SetUp once before the first test. env belongs to the thread that ran it: a JNIEnv is
// valid on its own thread only, so code on other threads must not use this one.
class Jvm : public ::testing::Environment {
 public:
  static JNIEnv* env;
  static jclass helper;

  void SetUp() override {
    mzo::testing::JvmOptions options{MZO_TEST_JAVA_CLASSES, MZO_TEST_LIBRARY_DIR};
    options.checkJni = true;
    // The JNI "vfprintf" option carries its function as a plain void*, hence the cast.
    options.vfprintfHook = reinterpret_cast<void*>(&captureJvmOutput);
    env = mzo::testing::startJvm(options);
    // A failed assertion only leaves SetUp, with env still null; the fixture's own check then
    // fails each test instead of crashing in it.
    ASSERT_NE(env, nullptr);
    jclass local = env->FindClass("com/easyndk/classes/AndroidNDKHelper");  // loads libmzo.so
    ASSERT_NE(local, nullptr);
    // FindClass returns a local reference. The global one stays valid for every later test, and on
    // any thread.
    helper = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
  }
  // The JVM stays up until the process ends: a JVM cannot be created twice in one process.
};

JNIEnv* Jvm::env = nullptr;
jclass Jvm::helper = nullptr;

// gtest takes ownership of the environment, so nothing here deletes it. Registering it from a
// static initializer puts it in place before the tests are run.
const auto* const kJvm = ::testing::AddGlobalTestEnvironment(new Jvm);

class JniBridge : public ::testing::Test {
 protected:
  // Every test starts from nothing: a silent host, no counted messages, no captured output, no
  // queued work and no registered callbacks. The output is taken after the first Java calls, so
  // the fixture's own start is not held against the test.
  void SetUp() override {
    ASSERT_NE(Jvm::env, nullptr);
    env = Jvm::env;
    setMode(kSilent);
    callStaticVoid("clearReceived");
    takeJvmOutput();
    engine::GameThreadQueue::shared().drain();
    Dispather::clear();
  }
  // The output is examined after the last drain, so a JNI warning raised by late queued work still
  // fails the test that caused it.
  void TearDown() override {
    setMode(kSilent);
    engine::GameThreadQueue::shared().drain();
    Dispather::clear();
    // -Xcheck:jni reports leaked local references and unchecked exceptions as warnings.
    std::string output = takeJvmOutput();
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  }

  void setMode(int mode) {
    jfieldID f = env->GetStaticFieldID(Jvm::helper, "mode", "I");
    env->SetStaticIntField(Jvm::helper, f, mode);
  }
  // ASSERT_FALSE needs a void function and leaves only this helper, so the calling test carries on
  // after a failure here.
  void callStaticVoid(const char* name) {
    jmethodID m = env->GetStaticMethodID(Jvm::helper, name, "()V");
    env->CallStaticVoidMethod(Jvm::helper, m);
    ASSERT_FALSE(env->ExceptionCheck());
  }
  int receivedCount() {
    jmethodID m = env->GetStaticMethodID(Jvm::helper, "receivedCount", "()I");
    int n = env->CallStaticIntMethod(Jvm::helper, m);
    EXPECT_FALSE(env->ExceptionCheck());
    return n;
  }
  // hasArg picks the call that matches the Java signature. A null result becomes "<null>", so a
  // test can tell it from an empty string. The local reference is deleted by hand because this
  // thread never returns to Java, which would otherwise free it.
  std::string callStaticString(const char* name, const char* sig, jstring arg, bool hasArg = true) {
    jmethodID m = env->GetStaticMethodID(Jvm::helper, name, sig);
    auto s = static_cast<jstring>(hasArg ? env->CallStaticObjectMethod(Jvm::helper, m, arg)
                                         : env->CallStaticObjectMethod(Jvm::helper, m));
    EXPECT_FALSE(env->ExceptionCheck());
    if (!s) return "<null>";
    std::string out = bridge::fromJava(env, s);
    env->DeleteLocalRef(s);
    return out;
  }
  std::string lastReceived() { return callStaticString("lastReceived", "()Ljava/lang/String;", nullptr, false); }
  // What Java sees in a string: its code points in hex.
  std::string codePoints(const std::string& utf8) {
    jstring j = bridge::toJava(env, utf8);
    std::string out = callStaticString("codePoints", "(Ljava/lang/String;)Ljava/lang/String;", j);
    env->DeleteLocalRef(j);
    return out;
  }
  void deliverFromJava(jstring text) {
    jmethodID m = env->GetStaticMethodID(Jvm::helper, "deliver", "(Ljava/lang/String;)V");
    env->CallStaticVoidMethod(Jvm::helper, m, text);
    ASSERT_FALSE(env->ExceptionCheck());
  }
  std::string requestFromJava(jstring text) {
    return callStaticString("request", "(Ljava/lang/String;)Ljava/lang/String;", text);
  }
  // Runs queued work on the calling thread until done() holds or ten seconds pass. Running out of
  // time is not reported, so callers must check their condition again afterwards. The result is
  // the sum of what the drains returned.
  size_t pumpUntil(const std::function<bool()>& done) {
    size_t ran = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      ran += engine::GameThreadQueue::shared().drain();
      std::this_thread::yield();
    }
    return ran;
  }

  JNIEnv* env = nullptr;
};

// Two characters of four UTF-8 bytes each and one of two bytes. JNI's modified UTF-8 writes the
// first kind as a surrogate pair, so plain UTF-8 passed off as that format would not survive the
// crossing.
const std::string kAstral = "slot \xf0\x9f\x8e\xb0 win \xf0\x9f\x92\xb0 caf\xc3\xa9";

TEST_F(JniBridge, OutgoingTextOutsideTheBmpArrivesIntact) {
  Json::Value params(Json::objectValue);
  params["text"] = kAstral;
  Dispather::send("t_astral", params);
  ASSERT_EQ(receivedCount(), 1);
  EXPECT_EQ(lastReceived(), Dispather::envelope("t_astral", params));
  // One code point, not the two surrogates d83c and dfb0 counted separately.
  EXPECT_EQ(codePoints("\xf0\x9f\x8e\xb0"), "1f3b0");
}

TEST_F(JniBridge, EchoedReplyWithTextOutsideTheBmpReachesTheCallback) {
  setMode(kEcho);
  std::string got;
  Json::Value params(Json::objectValue);
  params["text"] = kAstral;
  Dispather::send("t_echo", params, [&](const Json::Value& p) { got = p["text"].asString(); });
  // The echoed reply is run from the game thread queue, so got stays empty until this thread
  // drains it.
  pumpUntil([&] { return !got.empty(); });
  EXPECT_EQ(got, kAstral);
}

TEST_F(JniBridge, Cpp2nFromJava) {
  jstring req = bridge::toJava(env, "{\"method\":\"jiemi\",\"data\":\"abc\"}");
  // Each byte of the reply differs from the data in its lowest bit: 61 62 63 becomes 60 63 62.
  EXPECT_EQ(requestFromJava(req), "\x60\x63\x62");
  env->DeleteLocalRef(req);
  // With this method name and no data, the name itself comes back, which carries the text through
  // both conversions.
  req = bridge::toJava(env, "{\"method\":\"" + kAstral + "\"}");
  EXPECT_EQ(requestFromJava(req), kAstral);
  env->DeleteLocalRef(req);
}

TEST_F(JniBridge, NullStringsAreHandled) {
  LogCapture log;
  deliverFromJava(nullptr);
  EXPECT_TRUE(log.contains("root is null"));
  // A real empty string comes back to Java: a null one would read "<null>" here.
  EXPECT_EQ(requestFromJava(nullptr), "");
}

// What the phone's shell might hand the native entry: each is dropped or delivered with one line.
TEST_F(JniBridge, BadEnvelopesFromJavaGetOneLineEach) {
  LogCapture log;
  int calls = 0;
  std::string blob;
  // Registered with set, so it stays for more than one message: the last bad envelope and the big
  // one both reach it.
  Dispather::set("t_bad", [&](const Json::Value& p) {
    ++calls;
    blob = p.isObject() ? p["blob"].asString() : std::string();
  });
  struct Case { std::string text; const char* line; };
  // The second text opens over ten million nested arrays. It must end in the same parse failure as
  // the first, not in an exhausted stack.
  const Case cases[] = {{"not json at all", "root is null"},
                        {std::string(10 * 1024 * 1024, '['), "root is null"},
                        {"{\"calling_method_params\":{}}", "without \"calling_method_name\""},
                        {"{\"calling_method_name\":\"t_bad\",\"calling_method_params\":\"x\"}", "are not an object"}};
  for (const auto& c : cases) {
    // Counting before and after shows that the envelope added exactly one line, not merely that
    // the expected text appeared somewhere.
    size_t before = log.lines().size();
    jstring text = bridge::toJava(env, c.text);
    deliverFromJava(text);
    env->DeleteLocalRef(text);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), before + 1) << c.text.substr(0, 40);
    EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
  }
  // A well-formed envelope of 10 MiB arrives whole.
  Json::Value params(Json::objectValue);
  params["blob"] = std::string(10 * 1024 * 1024, 'x');
  jstring big = bridge::toJava(env, Dispather::envelope("t_bad", params));
  deliverFromJava(big);
  env->DeleteLocalRef(big);
  pumpUntil([&] { return calls == 2; });
  EXPECT_EQ(calls, 2);  // the non-object parameters (as null) and the big one
  EXPECT_EQ(blob.size(), 10u * 1024 * 1024);
}

TEST_F(JniBridge, ReplyFromASecondJavaThread) {
  setMode(kEchoFromThread);
  std::thread::id callbackThread;
  std::thread::id preThread;
  bool done = false;
  // This handler runs on the thread that delivers the reply, while the callback given to send
  // waits for the game thread queue.
  Dispather::PRE_CALLBACKS.set("t_thread", [&](const Json::Value&) { preThread = std::this_thread::get_id(); });
  Dispather::send("t_thread", Json::Value(Json::objectValue), [&](const Json::Value&) {
    callbackThread = std::this_thread::get_id();
    done = true;
  });
  // Once the Java thread is joined, preThread has been written and can be read without a lock; the
  // callback itself still needs the pump below.
  callStaticVoid("joinLastThread");
  pumpUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  EXPECT_NE(preThread, std::this_thread::get_id());
  // The handler refers to locals of this test, so it must not outlive it.
  Dispather::PRE_CALLBACKS.erase("t_thread");
}

TEST_F(JniBridge, RepliesFromALongLivedJavaThreadKeepTheirOrder) {
  setMode(kEchoFromWorker);
  std::vector<int> order;
  // Each send passes its own number and callback under one shared name. The echoed numbers must
  // land in order as 0, 1, 2 up to 499, so neither replies nor callbacks may overtake each other.
  for (int i = 0; i < 500; ++i) {
    Json::Value params(Json::objectValue);
    params["i"] = i;
    Dispather::send("t_order", params, [&](const Json::Value& p) { order.push_back(p["i"].asInt()); });
  }
  pumpUntil([&] { return order.size() == 500; });
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(JniBridge, ThrowingJavaCallbackIsClearedAndLogged) {
  LogCapture log;
  setMode(kThrow);
  Dispather::send("t_throw", Json::Value());
  // JNI allows hardly any calls while an exception is pending, so send must not return with one
  // left behind.
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_TRUE(log.contains("Java exception in RecieveCppMessage cleared"));
  setMode(kSilent);
  Dispather::send("t_after", Json::Value());
  // The throwing call had already counted its message, and the one after it shows that the channel
  // still works.
  EXPECT_EQ(receivedCount(), 2);
}

TEST_F(JniBridge, SendFromANativeThreadThatWasNeverAttached) {
  // A new native thread has no JNIEnv of its own, so send has to obtain one for it. The join makes
  // sure the message has crossed before the count is read.
  std::thread worker([] { Dispather::send("t_native", Json::Value()); });
  worker.join();
  EXPECT_EQ(receivedCount(), 1);
}

// One thread makes all the calls without ever returning to Java, so a local reference leaked per
// message would pile up and show as a -Xcheck:jni warning in TearDown.
TEST_F(JniBridge, TenThousandRoundTrips) {
  setMode(kEcho);
  int replies = 0;
  Dispather::set("t_round", [&](const Json::Value&) { ++replies; });
  Json::Value params(Json::objectValue);
  params["n"] = 1;
  for (int i = 0; i < 10000; ++i) {
    Dispather::_send("t_round", params);
    engine::GameThreadQueue::shared().drain();
  }
  EXPECT_EQ(replies, 10000);
  EXPECT_EQ(receivedCount(), 10000);
}

}  // namespace
