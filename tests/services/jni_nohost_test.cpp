// The native core loaded into a JVM without the host class: JNI_OnLoad says so once, no
// host channel is installed, and outgoing messages are dropped while callbacks stay.
#include <jni.h>

#include <gtest/gtest.h>

#include "services/dispather.h"
#include "support/jvm.h"
#include "support/log_capture.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\n"; }

namespace {

TEST(JniWithoutHostClass, MessagesAreDroppedAndCallbacksKept) {
  mzo::testing::LogCapture log;
  JNIEnv* env = mzo::testing::startJvm({MZO_TEST_JAVA_CLASSES, MZO_TEST_LIBRARY_DIR});
  ASSERT_NE(env, nullptr);
  jclass loader = env->FindClass("com/example/NoHost");  // runs System.loadLibrary("mzo")
  ASSERT_NE(loader, nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_TRUE(log.contains("host class com/easyndk/classes/AndroidNDKHelper not found"));
  EXPECT_EQ(Dispather::hostChannel(), nullptr);
  Dispather::send("getUUID", Json::Value(), [](const Json::Value&) {});
  EXPECT_TRUE(Dispather::_callbacks.has("getUUID"));
  env->DeleteLocalRef(loader);
}

}  // namespace
