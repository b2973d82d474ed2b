#pragma once
// The phone's host shell over JNI: every outgoing envelope goes to the static Java method
// com.easyndk.classes.AndroidNDKHelper.RecieveCppMessage(String). Installed by JNI_OnLoad.
#include <jni.h>

#include "services/host_channel.h"

class JniHostChannel : public HostChannel {
 public:
  JniHostChannel(JavaVM* vm, jclass helperClass, jmethodID receiveMethod);
  void deliver(const std::string& envelope) override;

 private:
  JavaVM* vm_;
  jclass helperClass_;  // global reference, kept for the life of the process
  jmethodID receiveMethod_;
};

namespace bridge {
// Conversions that survive text outside the BMP; a null jstring reads as "".
std::string fromJava(JNIEnv* env, jstring text);
jstring toJava(JNIEnv* env, const std::string& text);
}  // namespace bridge
