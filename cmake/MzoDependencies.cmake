# Every third-party component comes from Debian's packages (scripts/setup installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)        # jsoncpp_lib
find_package(SQLite3 REQUIRED)               # SQLite::SQLite3
find_package(CURL REQUIRED)                  # CURL::libcurl
find_package(OpenSSL REQUIRED)               # OpenSSL::Crypto (MD5, signatures)
find_package(CLI11 CONFIG REQUIRED)          # CLI11::CLI11 (header-only command-line parsing)
find_package(SDL2 CONFIG REQUIRED)           # SDL2::SDL2
find_package(SDL2_image CONFIG REQUIRED)     # SDL2_image::SDL2_image (no version: Debian's version file is broken)
find_package(SDL2_ttf CONFIG REQUIRED)       # SDL2_ttf::SDL2_ttf
find_package(SDL2_mixer CONFIG REQUIRED)     # SDL2_mixer::SDL2_mixer
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(ENV{JAVA_HOME} /usr/lib/jvm/java-17-openjdk-amd64)
endif()
# JNI::JNI (the headless JDK has no AWT). Running the desktop program needs no JDK; the JNI
# entries (build/lib/libmzo.so) and their tests and benchmark do.
set(MZO_NEEDS_JNI OFF)
if(MZO_BUILD_TESTS OR (MZO_BUILD_BENCH AND NOT MZO_SANITIZE))
  set(MZO_NEEDS_JNI ON)
endif()
if(MZO_NEEDS_JNI)
  find_package(JNI 17 COMPONENTS JVM)
else()
  find_package(JNI 17 QUIET COMPONENTS JVM)
endif()
if(NOT JNI_FOUND AND MZO_NEEDS_JNI)
  message(FATAL_ERROR "The tests and benchmarks need the JDK (JNI): run scripts/setup test, or configure "
                      "with -DMZO_BUILD_TESTS=OFF -DMZO_BUILD_BENCH=OFF")
endif()
if(MZO_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(MZO_BUILD_BENCH AND NOT MZO_SANITIZE)
  find_package(benchmark CONFIG REQUIRED)
endif()

find_package(PkgConfig REQUIRED)
# Debian's libzip CMake package wants its command-line tools installed; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
# cpp-httplib (test HTTP servers) ships a pkg-config file only.
if(MZO_BUILD_TESTS OR MZO_BUILD_BENCH)
  pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
endif()
if(HTTPLIB_FOUND AND NOT TARGET httplib::httplib)
  add_library(httplib::httplib ALIAS PkgConfig::HTTPLIB)
endif()
