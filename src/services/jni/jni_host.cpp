/*
 * Carries text messages between the game and Java in either direction. When the library loads, the
 * Java helper class and its static receiver are looked up once and wrapped in a channel handed to
 * Dispather. For an outgoing envelope, deliver obtains a JNIEnv for the calling thread, builds a
 * Java string and calls that receiver. For incoming text, two exported functions convert the
 * string, pass it to Dispather and stop C++ exceptions before they can cross into Java.
 */
#include "services/jni/jni_host.h"

#include <memory>

#include "platform/log.h"
#include "services/dispather.h"
#include "services/jni/utf16.h"

namespace {

constexpr const char* kHelperClass = "com/easyndk/classes/AndroidNDKHelper";

// With an exception pending, JNI allows only a few cleanup calls, so this must run before the
// thread goes on using env.
void clearPendingException(JNIEnv* env, const char* where) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionClear();
  engine::log("bridge: Java exception in %s cleared", where);
}

// A native thread attached here stays attached (as a daemon, so it never holds up the JVM's
// shutdown) and detaches when the thread ends.
struct ThreadAttachment {
  JavaVM* vm = nullptr;
  ~ThreadAttachment() {
    if (vm) vm->DetachCurrentThread();
  }
};

JNIEnv* envForThisThread(JavaVM* vm) {
  JNIEnv* env = nullptr;
  jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (rc == JNI_OK) return env;
  if (rc != JNI_EDETACHED) return nullptr;
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  // Only a thread attached by the call above gets here, so threads that already belonged to the
  // JVM are never detached by this object.
  thread_local ThreadAttachment attachment;
  attachment.vm = vm;
  return env;
}

}  // namespace

namespace bridge {

std::string fromJava(JNIEnv* env, jstring text) {
  if (!text) return {};
  jsize length = env->GetStringLength(text);
  std::u16string units(static_cast<size_t>(length), u'\0');
  if (length > 0) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
  clearPendingException(env, "GetStringRegion");
  return utf16ToUtf8(units.data(), units.size());
}

jstring toJava(JNIEnv* env, const std::string& text) {
  std::u16string units = utf8ToUtf16(text);
  jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
  if (!result) clearPendingException(env, "NewString");
  return result;
}

}  // namespace bridge

JniHostChannel::JniHostChannel(JavaVM* vm, jclass helperClass, jmethodID receiveMethod)
    : vm_(vm), helperClass_(helperClass), receiveMethod_(receiveMethod) {}

void JniHostChannel::deliver(const std::string& envelope) {
  JNIEnv* env = envForThisThread(vm_);
  if (!env) return;
  jstring text = bridge::toJava(env, envelope);
  if (!text) return;
  env->CallStaticVoidMethod(helperClass_, receiveMethod_, text);
  clearPendingException(env, "RecieveCppMessage");
  // An attached native thread has no Java frame whose return would free local references, so each
  // delivery would otherwise leave one behind until the detach.
  env->DeleteLocalRef(text);
}

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass local = env->FindClass(kHelperClass);
  if (!local) {
    env->ExceptionClear();
    engine::log("bridge: host class %s not found; messages to the host are dropped", kHelperClass);
    // Returning JNI_ERR would make the library load itself fail; this way the game runs without a
    // host channel.
    return JNI_VERSION_1_6;
  }
  jmethodID method = env->GetStaticMethodID(local, "RecieveCppMessage", "(Ljava/lang/String;)V");
  if (!method) {
    env->ExceptionClear();
    env->DeleteLocalRef(local);
    engine::log("bridge: %s.RecieveCppMessage not found; messages to the host are dropped", kHelperClass);
    return JNI_VERSION_1_6;
  }
  // The local reference ends with JNI_OnLoad, while the channel uses the class later and from
  // other threads. Keeping the class loaded also keeps the method ID valid.
  auto helper = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  Dispather::setHostChannel(std::make_shared<JniHostChannel>(vm, helper, method));
  return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_com_easyndk_classes_AndroidNDKHelper_CPPNativeCallHandler(JNIEnv* env, jclass, jstring json) {
  if (!json) {
    engine::log("root is null: host delivered a null message");
    return;
  }
  std::string text = bridge::fromJava(env, json);
  try {
    Dispather::receiveEnvelope(text);
  } catch (...) {
    engine::log("bridge: incoming host message failed");
  }
}

JNIEXPORT jstring JNICALL Java_com_easyndk_classes_AndroidNDKHelper_cpp2n(JNIEnv* env, jclass, jstring json) {
  // Stays empty if the handler throws, so Java then receives an empty string.
  std::string answer;
  try {
    answer = Dispather::cpp2n(bridge::fromJava(env, json));
  } catch (...) {
    engine::log("bridge: host request failed");
  }
  return bridge::toJava(env, answer);
}

}  // extern "C"
