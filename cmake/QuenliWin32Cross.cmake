# Cross-builds the Win32 layer (host/win32) with mingw-w64 as part of this
# build and adds its Wine-run tests to this build's ctest. Without the
# toolchain the layer is skipped with a message; scripts/setup installs it.
include(ExternalProject)

find_program(QUENLI_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(QUENLI_MINGW_WINDRES x86_64-w64-mingw32-windres)
if(NOT QUENLI_MINGW_CXX OR NOT QUENLI_MINGW_WINDRES)
  message(WARNING "Win32 layer not built and not tested: the mingw-w64 toolchain "
                  "(g++-mingw-w64-x86-64-posix) is missing; scripts/setup installs it.")
  return()
endif()

set(win32_tests ON)
find_program(QUENLI_WINE64 wine64 PATHS /usr/lib/wine)
find_program(QUENLI_XVFB Xvfb)
set(googletest_dir /usr/src/googletest)
if(NOT QUENLI_WINE64 OR NOT QUENLI_XVFB OR NOT EXISTS ${googletest_dir}/googletest/src/gtest-all.cc)
  message(WARNING "Win32 layer built but not tested: wine64, Xvfb or the googletest sources are missing; "
                  "scripts/setup installs them.")
  set(win32_tests OFF)
endif()

set(win32_build ${CMAKE_BINARY_DIR}/win32)
set(win32_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/MingwW64Toolchain.cmake
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DQUENLI_WERROR=${QUENLI_WERROR}
  -DQUENLI_VERSION=${PROJECT_VERSION}
  -DQUENLI_BUILD_NUMBER=${QUENLI_BUILD_NUMBER}
  -DQUENLI_WIN32_TESTS=${win32_tests}
  -DGOOGLETEST_SOURCE_DIR=${googletest_dir})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND win32_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The sanitizer and Qt settings of this build stay out: the cross build has its own.
ExternalProject_Add(quenli_win32_cross
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/host/win32
  BINARY_DIR ${win32_build}
  CMAKE_ARGS ${win32_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${win32_build} --parallel 4
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# The layer once more in the other kind of configuration (optimised beside a
# debug build, debug beside an optimised one): undefined behaviour that one
# hides, the other shows. Its tests share the first build's Wine fixture.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(other_type Debug)
else()
  set(other_type Release)
endif()
string(TOLOWER ${other_type} other_suffix)
set(win32_other_build ${CMAKE_BINARY_DIR}/win32-${other_suffix})
set(win32_other_args ${win32_args})
list(FILTER win32_other_args EXCLUDE REGEX "^-DCMAKE_BUILD_TYPE=")
list(APPEND win32_other_args -DCMAKE_BUILD_TYPE=${other_type} -DQUENLI_WIN32_WINE_ENV=${win32_build}/wine_env.sh
  -DQUENLI_WIN32_TEST_SUFFIX=_${other_suffix})
ExternalProject_Add(quenli_win32_cross_${other_suffix}
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/host/win32
  BINARY_DIR ${win32_other_build}
  CMAKE_ARGS ${win32_other_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${win32_other_build} --parallel 4
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  DEPENDS quenli_win32_cross)

if(win32_tests)
  # The cross builds' tests, once they have been built; before that one
  # failing test says so instead of silently running none.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/win32_tests.cmake)
  file(WRITE ${include_file} "")
  foreach(build IN ITEMS ${win32_build} ${win32_other_build})
    get_filename_component(build_name ${build} NAME)
    file(APPEND ${include_file}
      "if(EXISTS \"${build}/CTestTestfile.cmake\")\n"
      "  include(\"${build}/CTestTestfile.cmake\")\n"
      "else()\n"
      "  add_test(${build_name}_not_built \"${CMAKE_COMMAND}\" -E false)\n"
      "endif()\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endif()
