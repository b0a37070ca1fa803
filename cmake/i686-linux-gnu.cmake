# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu), linked
# statically so that the programs run on an x86-64 host without 32-bit
# libraries installed. The top CMakeLists.txt adds -msse2 -mfpmath=sse for
# every 32-bit x86 target: doubles in SSE2 registers, never in the x87's
# 80-bit ones.
#
# Where the kernel cannot execute 32-bit programs ("Exec format error"),
# configure with -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386 (qemu-user): ctest,
# test discovery and the tests that start the built program then all run it
# under qemu-i386. .ci/platforms.sh decides which, by running a small i686
# program first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)  # GoogleTest's project enables C
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
