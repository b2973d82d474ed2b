# 32-bit ARM, hard float (armv7 phones' processors) with Debian's cross tools: scripts/cross armhf.
set(MZO_CROSS_TRIPLET arm-linux-gnueabihf)
set(MZO_CROSS_PROCESSOR armv7l)
set(MZO_CROSS_QEMU qemu-arm-static)
set(MZO_CROSS_JDK_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC 12 for 32-bit ARM reports two things that are no fault of ours: the note that the
# argument passing of some types changed in GCC 7.1 (everything here is built by one compiler),
# and its false overlap of "text" + std::string (GCC bug 105329), which the x86-64 and arm64
# builds keep checking.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi -Wno-restrict")
