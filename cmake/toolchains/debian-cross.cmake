# Shared part of the Debian cross toolchains: the including file sets MZO_CROSS_TRIPLET,
# MZO_CROSS_PROCESSOR, MZO_CROSS_QEMU and MZO_CROSS_JDK_ARCH first.
#
# Compilers from crossbuild-essential-<arch>, the target's libraries from Debian's multiarch
# (/usr/lib/<triplet>, scripts/setup cross), test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MZO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${MZO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MZO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MZO_CROSS_TRIPLET})
# The target's libraries live in /usr/lib/<triplet> beside the host's, not under a sysroot of
# their own, so the find modes stay at their defaults (a root path of ONLY would miss them).
set(CMAKE_FIND_ROOT_PATH /usr/${MZO_CROSS_TRIPLET})
set(PKG_CONFIG_EXECUTABLE /usr/bin/${MZO_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config of the target")
# qemu-user without -L: with the cross sysroot as its prefix, the cross ld.so meets the multiarch
# libc and every program that starts a thread hangs or crashes. The multiarch loader is found at
# its usual path (/lib/ld-linux-*.so), where Debian's libc6:<arch> puts it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${MZO_CROSS_QEMU})
# The JNI headers are the host JDK's (jni.h and Linux's jni_md.h do not depend on the processor);
# the JVM that the JNI tests link is the target's.
set(JAVA_JVM_LIBRARY /usr/lib/jvm/java-17-openjdk-${MZO_CROSS_JDK_ARCH}/lib/server/libjvm.so CACHE FILEPATH "")
