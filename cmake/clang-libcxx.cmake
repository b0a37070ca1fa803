# clang 14 with LLVM's C++ library, libc++ 14, as on macOS (Debian packages
# clang-14, libc++-14-dev, libc++abi-14-dev). Not a cross build: the programs
# run here. GoogleTest must be built with the same library, so give
# -DNPGC_GOOGLETEST_SOURCE=/usr/src/googletest with this file.
set(CMAKE_C_COMPILER clang-14)  # GoogleTest's project enables C
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
