# 64-bit ARM (arm64 phones' processors) with Debian's cross tools: scripts/cross arm64.
set(MZO_CROSS_TRIPLET aarch64-linux-gnu)
set(MZO_CROSS_PROCESSOR aarch64)
set(MZO_CROSS_QEMU qemu-aarch64-static)
set(MZO_CROSS_JDK_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
