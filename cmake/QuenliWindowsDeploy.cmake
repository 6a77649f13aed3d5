# Copies what the Windows client needs from the Qt for Windows at QT_PREFIX
# into DEST, the folder of quenli_app.exe, as windeployqt lays it out: the
# DLLs beside the executable, each plug-in in its kind's folder.
# cmake -DQT_PREFIX=... -DDEST=... [-DSTRIP=strip] -P QuenliWindowsDeploy.cmake
set(dlls Qt6Core Qt6Gui Qt6Widgets Qt6Network libqt6keychain)
set(plugins
  platforms/qwindows
  styles/qwindowsvistastyle
  imageformats/qgif imageformats/qico imageformats/qjpeg imageformats/qwebp
  tls/qschannelbackend tls/qcertonlybackend)

foreach(dll IN LISTS dlls)
  file(COPY_FILE ${QT_PREFIX}/bin/${dll}.dll ${DEST}/${dll}.dll ONLY_IF_DIFFERENT)
endforeach()
# Debian's mingw runtime DLLs keep their symbol tables (libstdc++ is 23 MB
# with them, 2 MB without): copied once, stripped.
file(GLOB runtime ${QT_PREFIX}/mingw-runtime/*.dll)
foreach(file IN LISTS runtime)
  get_filename_component(name ${file} NAME)
  if(NOT EXISTS ${DEST}/${name} OR ${file} IS_NEWER_THAN ${DEST}/${name})
    file(COPY_FILE ${file} ${DEST}/${name})
    if(STRIP)
      execute_process(COMMAND ${STRIP} --strip-unneeded ${DEST}/${name} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
foreach(plugin IN LISTS plugins)
  get_filename_component(kind ${plugin} DIRECTORY)
  file(MAKE_DIRECTORY ${DEST}/${kind})
  file(COPY_FILE ${QT_PREFIX}/plugins/${plugin}.dll ${DEST}/${plugin}.dll ONLY_IF_DIFFERENT)
endforeach()
