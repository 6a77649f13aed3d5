# Cross-builds the Windows client (quenli_app.exe, data/app.dll and the Qt
# DLLs beside them) into <build>/windows on the Qt for Windows that
# scripts/windows-qt keeps in the user's cache; tests/windows_client runs it
# under Wine (label "windows"). Without that Qt the client is not built and
# the label's one test says how to make it.
include(ExternalProject)

execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-qt --prefix
  OUTPUT_VARIABLE QUENLI_WINDOWS_QT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE windows_qt_missing)
set(windows_build ${CMAKE_BINARY_DIR}/windows)

if(windows_qt_missing OR NOT QUENLI_MINGW_CXX)
  message(STATUS "Windows client not built: no Qt for Windows in the cache (bash scripts/windows-qt builds it)")
  return()
endif()

set(windows_args
  -DCMAKE_TOOLCHAIN_FILE=${QUENLI_WINDOWS_QT}/lib/cmake/Qt6/qt.toolchain.cmake
  -DCMAKE_PREFIX_PATH=${QUENLI_WINDOWS_QT}
  -DCMAKE_BUILD_TYPE=Release
  -DQUENLI_WERROR=${QUENLI_WERROR}
  -DQUENLI_BUILD_NUMBER=${QUENLI_BUILD_NUMBER}
  -DQUENLI_LLD=OFF
  -DQUENLI_FAST_MOC=OFF
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND windows_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
# The sanitizers and the host Qt of this build stay out.
ExternalProject_Add(quenli_windows_client
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS ${windows_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_build} --parallel 4 --target quenli_app
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
