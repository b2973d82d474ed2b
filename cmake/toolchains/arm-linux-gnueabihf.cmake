# 32-bit ARM, hard float (armv7 phones' processors) with Debian's cross tools: scripts/cross armhf.
set(MZO_CROSS_TRIPLET arm-linux-gnueabihf)
set(MZO_CROSS_PROCESSOR armv7l)
set(MZO_CROSS_QEMU qemu-arm-static)
set(MZO_CROSS_JDK_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
