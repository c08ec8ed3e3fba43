# Cross build for Linux on SEDGE_CROSS_TARGET (set by the toolchain file that
# includes this one) with Debian's cross compiler; the tests run under
# qemu-user with the target's libraries from /usr/<target>-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SEDGE_CROSS_TARGET})
set(CMAKE_C_COMPILER ${SEDGE_CROSS_TARGET}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${SEDGE_CROSS_TARGET}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${SEDGE_CROSS_TARGET}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${SEDGE_CROSS_TARGET} -L /usr/${SEDGE_CROSS_TARGET}-linux-gnu)
