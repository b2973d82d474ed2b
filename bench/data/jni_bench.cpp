// Bridge round trips through a real JVM: send on the game thread, RecieveCppMessage hands the
// envelope to a long-lived Java thread, which answers through CPPNativeCallHandler; the
// callback runs on the game thread. Also the synchronous cpp2n request.
#include <jni.h>

#include <benchmark/benchmark.h>

#include "platform/game_thread.h"
#include "services/dispather.h"
#include "services/jni/jni_host.h"
#include "support/jvm.h"

namespace {

JNIEnv* g_env = nullptr;
jclass g_helper = nullptr;

bool startJvm() {
  static bool started = false;
  if (started) return g_env != nullptr;
  started = true;
  g_env = mzo::testing::startJvm({MZO_BENCH_JAVA_CLASSES, MZO_BENCH_LIBRARY_DIR});
  if (!g_env) return false;
  jclass local = g_env->FindClass("com/easyndk/classes/AndroidNDKHelper");
  if (!local) return false;
  g_helper = static_cast<jclass>(g_env->NewGlobalRef(local));
  g_env->DeleteLocalRef(local);
  return true;
}

void setMode(int mode) { g_env->SetStaticIntField(g_helper, g_env->GetStaticFieldID(g_helper, "mode", "I"), mode); }

void BM_JniRoundTrip(benchmark::State& state) {
  if (!startJvm()) {
    state.SkipWithError("no JVM");
    return;
  }
  setMode(4);  // answer from a long-lived Java thread
  int replies = 0;
  Dispather::set("b_round", [&](const Json::Value&) { ++replies; });
  Json::Value params(Json::objectValue);
  params["n"] = 1;
  for (auto _ : state) {
    int target = replies + 1;
    Dispather::_send("b_round", params);
    while (replies < target) engine::GameThreadQueue::shared().drain();
  }
  setMode(0);
  Dispather::clear();
}
BENCHMARK(BM_JniRoundTrip)->UseRealTime();

void BM_JniSend(benchmark::State& state) {
  if (!startJvm()) {
    state.SkipWithError("no JVM");
    return;
  }
  setMode(5);  // the Java side only counts
  Json::Value params(Json::objectValue);
  params["eventId"] = "totalspin";
  for (auto _ : state) Dispather::_send("umeng_on_event", params);
  setMode(0);
}
BENCHMARK(BM_JniSend);

void BM_JniCpp2n(benchmark::State& state) {
  if (!startJvm()) {
    state.SkipWithError("no JVM");
    return;
  }
  jmethodID request = g_env->GetStaticMethodID(g_helper, "request", "(Ljava/lang/String;)Ljava/lang/String;");
  jstring text = bridge::toJava(g_env, "{\"method\":\"jiemi\",\"data\":\"abcdef\"}");
  for (auto _ : state) {
    auto answer = static_cast<jstring>(g_env->CallStaticObjectMethod(g_helper, request, text));
    benchmark::DoNotOptimize(answer);
    g_env->DeleteLocalRef(answer);
  }
  g_env->DeleteLocalRef(text);
}
BENCHMARK(BM_JniCpp2n);

}  // namespace
