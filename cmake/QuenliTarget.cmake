# Common compile settings for every project target.
function(quenli_target_defaults target)
  # Marks the target as built with these settings, which the shared
  # precompiled header assumes.
  set_property(TARGET ${target} PROPERTY QUENLI_DEFAULTS ON)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH QT_NO_CAST_FROM_BYTEARRAY QT_STRICT_ITERATORS
    QT_NO_JAVA_STYLE_ITERATORS)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUENLI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Coverage for libFuzzer on every target; the fuzz executables add the fuzzer's main.
# Clang 14 cannot assemble coroutines with its "function" check and coverage both on.
if(QUENLI_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUENLI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the large sanitizer test executables a few times faster than the
# default linker, which is most of a build whose objects come from the cache.
option(QUENLI_LLD "Link with lld when the compiler accepts it" ON)
if(QUENLI_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUENLI_HAVE_LLD)
  if(QUENLI_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Debug information compressed at link time saves a quarter of a sanitizer
# test executable's size but doubles its link, which is most of a build whose
# objects come from the compiler cache: off unless asked for.
option(QUENLI_COMPRESS_DEBUG "Compress the debug information of linked programs" OFF)
if(QUENLI_COMPRESS_DEBUG)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -Wl,--compress-debug-sections=zlib QUENLI_HAVE_COMPRESSED_DEBUG)
  if(QUENLI_HAVE_COMPRESSED_DEBUG)
    add_link_options(-Wl,--compress-debug-sections=zlib)
  endif()
endif()

# A target's sources share most of their headers and template
# instantiations; compiled together they cost a fraction of their separate
# compiles. Off for quicker rebuilds of one file while working on it (and in
# the lint tree, whose compile database needs each file on its own).
option(QUENLI_UNITY "Compile each target's sources in batches" ON)
set(QUENLI_UNITY_BATCH 8 CACHE STRING "Sources a batch holds")

# The batches include their sources by relative paths, unlike CMake's own
# unity build, so their text (and __FILE__ in each check) is the same in
# every clone and the compiler cache serves them across clones. The sources
# stay in the target, compiled no more, for moc and for editors. Returns the
# batches in `out`; `scope` is the directory the sources' properties belong to.
function(_quenli_write_batches dir scope sources out)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  set(result "")
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS cpp)
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${scope})
    # A source with settings of its own compiles alone.
    set(own "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${absolute} DIRECTORY ${scope} ${property})
      if(value)
        set(own ${property})
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    file(RELATIVE_PATH relative ${dir} ${absolute})
    string(APPEND batch "#include \"${relative}\"\n")
    set_source_files_properties(${absolute} DIRECTORY ${scope} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL QUENLI_UNITY_BATCH)
      file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${batch}")
      list(APPEND result ${dir}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(batch)
    file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${batch}")
    list(APPEND result ${dir}/batch_${index}.cpp)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A batched source is an included file to GCC, which then warns about its
# anonymous-namespace types as it would in a header.
function(_quenli_allow_batched_types target)
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Batches the sources of every static library built with the project's
# settings (the tests batch theirs as they are added).
function(quenli_batch_library_sources)
  if(NOT QUENLI_UNITY)
    return()
  endif()
  _quenli_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(defaults ${target} QUENLI_DEFAULTS)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR NOT defaults)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 2)
      continue()
    endif()
    get_target_property(scope ${target} SOURCE_DIR)
    get_target_property(binary ${target} BINARY_DIR)
    _quenli_write_batches(${binary}/${target}_batches ${scope} "${sources}" batches)
    target_sources(${target} PRIVATE ${batches})
    _quenli_allow_batched_types(${target})
  endforeach()
endfunction()

# One Qt Test executable per area, registered with ctest.
#   quenli_add_test(NAME core SOURCES a.cpp b.cpp LIBS quenli_core [LABELS x] [FIXTURES f] [NETNS])
# NETNS runs the test in a private network namespace (scripts/netns-run):
# media tests, whose ICE stacks would otherwise probe the machine's networks.
# XVFB runs it on an X server of its own (a free display, 640 x 480) with
# Qt's X11 platform, for tests that capture the screen.
function(quenli_add_test)
  cmake_parse_arguments(T "NETNS;XVFB;DESKTOP_FONTS" "NAME" "SOURCES;LIBS;LABELS;FIXTURES;ENV" ${ARGN})
  set(exe test_${T_NAME})
  set(batches "")
  if(QUENLI_UNITY)
    _quenli_write_batches(${CMAKE_CURRENT_BINARY_DIR}/${exe}_batches ${CMAKE_CURRENT_SOURCE_DIR}
      "${T_SOURCES}" batches)
  endif()
  add_executable(${exe} ${batches} ${T_SOURCES})
  quenli_target_defaults(${exe})
  if(QUENLI_UNITY)
    _quenli_allow_batched_types(${exe})
  endif()
  target_link_libraries(${exe} PRIVATE quenli_test_support ${T_LIBS})
  # Tests need no address randomisation; a fixed address saves a quarter of
  # their size in dynamic relocations.
  target_link_options(${exe} PRIVATE -no-pie)
  set(command $<TARGET_FILE:${exe}>)
  set(platform offscreen)
  set(bus_env "")
  if(T_XVFB)
    set(command xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" ${command})
    set(platform xcb)
    # No session bus: a named one that is not there fails at once, where
    # libdbus would otherwise launch one for the display, which at times
    # never answered Qt's accessibility bridge and hung the test.
    set(bus_env "DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/no-session-bus")
  endif()
  if(T_NETNS)
    set(command ${PROJECT_SOURCE_DIR}/scripts/netns-run ${command})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  if(T_NETNS)
    # Media tests encode, send and measure in real time; two of them at once
    # on a small machine starve each other's audio and video.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK realtime_media)
  endif()
  set(names ${T_NAME})
  set(env "QT_QPA_PLATFORM=${platform}" ${bus_env} ${T_ENV})
  if(QUENLI_BARE_FONTS)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env};FONTCONFIG_FILE=${QUENLI_BARE_FONTS}")
  else()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
  endif()
  if(T_DESKTOP_FONTS)
    # Painting, measuring and shaping must hold with the fonts of users' desktops too.
    add_test(NAME ${T_NAME}_desktop_fonts COMMAND ${command})
    set_tests_properties(${T_NAME}_desktop_fonts PROPERTIES
      ENVIRONMENT "${env};FONTCONFIG_FILE=${QUENLI_DESKTOP_FONTS}")
    list(APPEND names ${T_NAME}_desktop_fonts)
  endif()
  set_tests_properties(${names} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${names} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${names} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()
