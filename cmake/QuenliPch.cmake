# Precompiled Qt headers for every target with several sources, tests aside:
# parsing the Qt headers is about half of each translation unit's compile
# time. A target gets the widest header set its link closure allows (Core,
# Gui, Widgets, coroutines).
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off (the lint tree does).

set(QUENLI_PCH_MIN_SOURCES 4 CACHE STRING "Sources a target needs before it gets precompiled headers")

# Every target linked from `target`, directly or through interface links.
function(_quenli_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "^\\$<" AND TARGET ${link})
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_quenli_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quenli_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The tests' shared header is built by a target of its own with only the
# definitions every test has: GCC refuses a precompiled header made with a
# macro the user lacks, and the Qt module macros differ between tests (the
# headers in it test none of them); -pthread, which defines _REENTRANT, is
# given to all of them for the same reason. -Winvalid-pch makes a refused header an
# error instead of a silent slow compile.
function(_quenli_add_test_header_host)
  set(source ${PROJECT_BINARY_DIR}/quenli_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(quenli_test_pch OBJECT ${source})
  quenli_target_defaults(quenli_test_pch)
  target_include_directories(quenli_test_pch SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Platform,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QCoro6::Coro,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QCoro6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(quenli_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_options(quenli_test_pch PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS> -pthread)
  # Qt defines it for its users in every build but Debug (Release benchmarks link the test support).
  target_compile_definitions(quenli_test_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  target_precompile_headers(quenli_test_pch PRIVATE
    <quenli_pch/core.h> <quenli_pch/coro.h> <quenli_pch/gui.h> <quenli_pch/widgets.h>)
endfunction()

function(_quenli_reuse_test_headers target)
  if(NOT TARGET quenli_test_pch)
    _quenli_add_test_header_host()
  endif()
  target_precompile_headers(${target} REUSE_FROM quenli_test_pch)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_options(${target} PRIVATE -Winvalid-pch -pthread)
endfunction()

function(quenli_precompile_qt_headers)
  set(tiers core gui widgets)
  _quenli_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
      continue()
    endif()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    _quenli_link_closure(${target} closure)
    if(count LESS QUENLI_PCH_MIN_SOURCES AND NOT "Qt6::Test" IN_LIST closure)
      continue()
    endif()
    # Tests share one header: with the sanitizers a precompiled header is
    # about 190 MB, too much to have one per test executable.
    if("Qt6::Test" IN_LIST closure)
      _quenli_reuse_test_headers(${target})
      continue()
    endif()
    set(headers "")
    if("Qt6::Core" IN_LIST closure)
      list(APPEND headers "<quenli_pch/core.h>")
    endif()
    if("QCoro6::Core" IN_LIST closure)
      list(APPEND headers "<quenli_pch/coro.h>")
    endif()
    if("Qt6::Gui" IN_LIST closure)
      list(APPEND headers "<quenli_pch/gui.h>")
    endif()
    if("Qt6::Widgets" IN_LIST closure)
      list(APPEND headers "<quenli_pch/widgets.h>")
    endif()
    if(headers)
      # Included by name, not by absolute path, so the generated header (and the
      # compiler cache's key) is the same in every clone.
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()
