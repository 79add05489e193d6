# Installs the build into a scratch prefix and checks that a desktop finds the program there:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DIDENTIFIER=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(entry ${PREFIX}/share/applications/${IDENTIFIER}.desktop)
foreach(path bin/lunvar share/applications/${IDENTIFIER}.desktop
        share/icons/hicolor/32x32/apps/${IDENTIFIER}.png share/icons/hicolor/128x128/apps/${IDENTIFIER}.png
        share/icons/hicolor/256x256/apps/${IDENTIFIER}.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ ${entry} text)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Lunvar" "Exec=lunvar" "Icon=${IDENTIFIER}")
  string(FIND "${text}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks \"${line}\":\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
