# Cross build for aarch64 Linux, tests under qemu-user.
set(SEDGE_CROSS_TARGET aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
