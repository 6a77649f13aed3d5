# Tests of the Win32 layer: cross-built, run by ctest through Wine in a prefix
# and an Xvfb display that the fixture "wine" sets up once per run.
# Included from the layer's top directory so that every test is registered in
# its top CTestTestfile, which the main build's ctest includes.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
find_program(QUENLI_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(QUENLI_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
find_program(QUENLI_XVFB Xvfb REQUIRED)

set(gtest_root ${GOOGLETEST_SOURCE_DIR}/googletest)
add_library(quenli_gtest STATIC ${gtest_root}/src/gtest-all.cc ${gtest_root}/src/gtest_main.cc)
target_include_directories(quenli_gtest SYSTEM PUBLIC ${gtest_root}/include PRIVATE ${gtest_root})

# A second build of the layer (another configuration) runs its tests in the
# first one's Wine prefix and display: it names that build's wine_env.sh and
# a suffix that keeps its test names apart.
set(QUENLI_WIN32_WINE_ENV "" CACHE FILEPATH "wine_env.sh of another build whose Wine fixture to share")
set(QUENLI_WIN32_TEST_SUFFIX "" CACHE STRING "Appended to the test names")
set(tools ${CMAKE_CURRENT_LIST_DIR})
if(QUENLI_WIN32_WINE_ENV)
  set(wine_env ${QUENLI_WIN32_WINE_ENV})
else()
  set(wine_state ${CMAKE_BINARY_DIR}/wine)
  set(wine_env ${CMAKE_BINARY_DIR}/wine_env.sh)
  configure_file(${tools}/wine_env.sh.in ${wine_env} @ONLY)
  add_test(NAME win32_wine_start COMMAND bash ${wine_env} start)
  add_test(NAME win32_wine_stop COMMAND bash ${wine_env} stop)
  set_tests_properties(win32_wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(win32_wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${wine_env} run)

add_library(quenli_win32_test_support STATIC ${tools}/fake_engine.cpp ${tools}/test_process.cpp)
quenli_win32_defaults(quenli_win32_test_support)
target_include_directories(quenli_win32_test_support PUBLIC ${tools})
target_link_libraries(quenli_win32_test_support PUBLIC quenli_win32)

# The host entry with a stand-in engine and the real resources.
add_executable(quenli_host_probe WIN32 ${tools}/host_probe.cpp $<TARGET_OBJECTS:quenli_win32_resources>)
quenli_win32_defaults(quenli_host_probe)
target_link_libraries(quenli_host_probe PRIVATE quenli_win32_test_support)
target_link_options(quenli_host_probe PRIVATE -municode)

function(quenli_win32_test name)
  set(exe test_win32_${name})
  add_executable(${exe} ${ARGN})
  quenli_win32_defaults(${exe})
  target_link_libraries(${exe} PRIVATE quenli_win32_test_support quenli_gtest)
  add_dependencies(${exe} quenli_host_probe)
  add_test(NAME win32_${name}${QUENLI_WIN32_TEST_SUFFIX} COMMAND ${exe})
  set_tests_properties(win32_${name}${QUENLI_WIN32_TEST_SUFFIX} PROPERTIES
    FIXTURES_REQUIRED wine WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300 LABELS win32)
endfunction()

quenli_win32_test(text ${tools}/test_text.cpp)
quenli_win32_test(window ${tools}/test_window.cpp ${tools}/test_app_window.cpp)
quenli_win32_test(instance ${tools}/test_instance.cpp)
quenli_win32_test(registry ${tools}/test_launch_at_login.cpp ${tools}/test_hdr_and_ducking.cpp)
quenli_win32_test(resources ${tools}/test_resources.cpp)
target_link_libraries(test_win32_resources PRIVATE version)
