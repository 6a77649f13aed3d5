# Every target's moc runs through cmake/moc-project-includes.sh (see there).
# -DQUENLI_FAST_MOC=OFF gives moc its full include path again.
option(QUENLI_FAST_MOC "Run moc with the project's include folders only" ON)

function(quenli_fast_moc)
  if(NOT QUENLI_FAST_MOC)
    return()
  endif()
  get_target_property(QUENLI_REAL_MOC Qt6::moc IMPORTED_LOCATION)
  set(wrapper ${PROJECT_BINARY_DIR}/moc-project-includes.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-project-includes.sh.in ${wrapper}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
  _quenli_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()
