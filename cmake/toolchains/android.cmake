# The Android NDK's own CMake toolchain with this project's choices, for libmzo.so on a phone:
#   cmake -S . -B build-android-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/android.cmake \
#         -DANDROID_NDK=/path/to/ndk -DANDROID_ABI=arm64-v8a -DMZO_BUILD_TESTS=OFF -DMZO_BUILD_BENCH=OFF
# ANDROID_NDK (or the environment's ANDROID_NDK / ANDROID_NDK_HOME) is the NDK's folder;
# ANDROID_ABI is arm64-v8a (the default), armeabi-v7a or x86_64. Everything else is the NDK's
# toolchain file ($ANDROID_NDK/build/cmake/android.toolchain.cmake) and its documented
# variables: ANDROID_PLATFORM (here android-24 unless given), ANDROID_STL (here c++_static, so
# the library carries its C++ runtime and exports nothing of it).
# No NDK is installed on the machines this project is built on: this file has not been run.

if(NOT ANDROID_NDK)
  if(DEFINED ENV{ANDROID_NDK})
    set(ANDROID_NDK $ENV{ANDROID_NDK})
  elseif(DEFINED ENV{ANDROID_NDK_HOME})
    set(ANDROID_NDK $ENV{ANDROID_NDK_HOME})
  endif()
endif()
if(NOT ANDROID_NDK OR NOT EXISTS "${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
  message(FATAL_ERROR "cmake/toolchains/android.cmake: set ANDROID_NDK to the NDK's folder "
                      "(the one holding build/cmake/android.toolchain.cmake); got '${ANDROID_NDK}'")
endif()

if(NOT ANDROID_ABI)
  set(ANDROID_ABI arm64-v8a)
endif()
if(NOT ANDROID_ABI MATCHES "^(arm64-v8a|armeabi-v7a|x86_64)$")
  message(FATAL_ERROR "cmake/toolchains/android.cmake: ANDROID_ABI is arm64-v8a, armeabi-v7a or x86_64 (got '${ANDROID_ABI}')")
endif()
if(NOT ANDROID_PLATFORM)
  set(ANDROID_PLATFORM android-24)
endif()
if(NOT ANDROID_STL)
  set(ANDROID_STL c++_static)
endif()
# The checks CMake compiles in their own projects read the toolchain again: pass these on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_NDK ANDROID_ABI ANDROID_PLATFORM ANDROID_STL)

include("${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
