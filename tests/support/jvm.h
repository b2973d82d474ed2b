#pragma once
// The process's one embedded JVM (a second JNI_CreateJavaVM in one process fails): started on
// first use with the given class and library paths, and kept until the process ends.
#include <jni.h>

#include <string>
#include <vector>

namespace mzo::testing {

struct JvmOptions {
  std::string classPath;
  std::string libraryPath;
  bool checkJni = false;              // -Xcheck:jni
  void* vfprintfHook = nullptr;       // receives the JVM's own messages
};

// The JNI environment of the calling (starting) thread, or null when the JVM cannot start.
// Later calls return the first JVM, whatever their options.
inline JNIEnv* startJvm(const JvmOptions& options) {
  static JNIEnv* env = nullptr;
  static bool tried = false;
  if (tried) return env;
  tried = true;
  std::vector<std::string> text = {"-Djava.class.path=" + options.classPath,
                                   "-Djava.library.path=" + options.libraryPath};
  if (options.checkJni) text.push_back("-Xcheck:jni");
  std::vector<JavaVMOption> jvmOptions;
  for (auto& t : text) jvmOptions.push_back(JavaVMOption{t.data(), nullptr});
  std::string hook = "vfprintf";
  if (options.vfprintfHook) jvmOptions.push_back(JavaVMOption{hook.data(), options.vfprintfHook});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(jvmOptions.size());
  args.options = jvmOptions.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) env = nullptr;
  return env;
}

}  // namespace mzo::testing
