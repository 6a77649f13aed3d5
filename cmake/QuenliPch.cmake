# Precompiled Qt headers for the project's targets: parsing the Qt headers
# is a large part of each translation unit's compile time.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off (the lint tree does).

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

# One precompiled header of the Qt and coroutine headers for every project
# target (with the sanitizers each header is about 190 MB and 15-25 s to
# build, so one per target cost more than it saved on small ones). It is
# built by a target of its own with only the definitions every project target
# has: GCC refuses a precompiled header made with a macro its user lacks, and
# the Qt module macros differ between targets (the headers in it test none of
# them); -pthread, which defines _REENTRANT, is given to all of them for the
# same reason. CMake adds -Winvalid-pch, so a refused header fails the build
# instead of compiling slowly. A target linking only Qt Core still sees the
# Gui and Widgets declarations this way; linking is what keeps it from
# using them.
function(_quenli_add_shared_header_host)
  set(source ${PROJECT_BINARY_DIR}/quenli_shared_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(quenli_shared_pch OBJECT ${source})
  set_target_properties(quenli_shared_pch PROPERTIES AUTOMOC OFF)
  quenli_target_defaults(quenli_shared_pch)
  target_include_directories(quenli_shared_pch SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Platform,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QCoro6::Coro,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QCoro6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(quenli_shared_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_options(quenli_shared_pch PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS> -pthread)
  # Qt defines it for its users in every build but Debug.
  target_compile_definitions(quenli_shared_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  set_target_properties(quenli_shared_pch PROPERTIES
    CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/fresh-pch;${CMAKE_CXX_COMPILER_LAUNCHER}")
  target_precompile_headers(quenli_shared_pch PRIVATE
    <quenli_pch/core.h> <quenli_pch/coro.h> <quenli_pch/gui.h> <quenli_pch/widgets.h>)
endfunction()

function(_quenli_reuse_shared_header target)
  if(NOT TARGET quenli_shared_pch)
    _quenli_add_shared_header_host()
  endif()
  target_precompile_headers(${target} REUSE_FROM quenli_shared_pch)
  # Included by name, not by absolute path, so the generated header (and the
  # compiler cache's key) is the same in every clone.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

function(quenli_precompile_qt_headers)
  _quenli_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    get_target_property(defaults ${target} QUENLI_DEFAULTS)
    if(c_sources OR NOT sources OR NOT defaults OR target STREQUAL "quenli_shared_pch")
      continue()
    endif()
    _quenli_link_closure(${target} closure)
    if("Qt6::Core" IN_LIST closure)
      _quenli_reuse_shared_header(${target})
    endif()
  endforeach()
endfunction()
