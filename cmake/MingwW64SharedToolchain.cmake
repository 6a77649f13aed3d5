# Cross-compiles Qt and the Windows client, whose many DLLs share one copy of
# the mingw runtime DLLs shipped beside them (one C++ runtime for exceptions
# and objects that cross a DLL boundary).
include(${CMAKE_CURRENT_LIST_DIR}/MingwW64Compilers.cmake)
