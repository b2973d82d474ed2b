// The native core loaded into a JVM without the host class: JNI_OnLoad says so once, no
// host channel is installed, and outgoing messages are dropped while callbacks stay.
#include <jni.h>

#include <gtest/gtest.h>

#include "services/dispather.h"
#include "support/log_capture.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\n"; }

namespace {

TEST(JniWithoutHostClass, MessagesAreDroppedAndCallbacksKept) {
  mzo::testing::LogCapture log;
  std::string classPath = std::string("-Djava.class.path=") + MZO_TEST_JAVA_CLASSES;
  std::string libraryPath = std::string("-Djava.library.path=") + MZO_TEST_LIBRARY_DIR;
  JavaVMOption options[2];
  options[0].optionString = classPath.data();
  options[1].optionString = libraryPath.data();
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = 2;
  args.options = options;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  ASSERT_EQ(JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args), JNI_OK);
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
