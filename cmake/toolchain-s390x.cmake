# Cross build for s390x Linux, tests under qemu-user.
set(SEDGE_CROSS_TARGET s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
