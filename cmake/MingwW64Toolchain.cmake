# Cross-compiles the Win32 layer for 64-bit Windows with Debian's mingw-w64.
include(${CMAKE_CURRENT_LIST_DIR}/MingwW64Compilers.cmake)

# Wine has no copy of the mingw runtime DLLs: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
