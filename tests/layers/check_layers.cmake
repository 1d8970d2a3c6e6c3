# Fails when an include points up the layers (core <- charts <- ui <- tabs <- main), when the
# core or the charts name a Qt header of a module they do not link, or when a page includes
# another page's headers (pages meet through tabs/page_links.h).
#   cmake -DSRC=<src folder> -DQT_GUI_DIR=<QtGui headers> -DQT_WIDGETS_DIR=<QtWidgets headers> -P check_layers.cmake

function(qt_header_names dir out)
  file(GLOB entries RELATIVE "${dir}" "${dir}/Q*" "${dir}/q*.h")
  string(REPLACE ";" "|" alternatives "${entries}")
  string(REPLACE "." "\\." alternatives "${alternatives}")
  set(${out} "${alternatives}" PARENT_SCOPE)
endfunction()
qt_header_names("${QT_GUI_DIR}" gui_names)
qt_header_names("${QT_WIDGETS_DIR}" widget_names)

set(failures "")
# rule(<folder> <regex of forbidden include targets> <what it means>)
function(rule folder forbidden meaning)
  file(GLOB_RECURSE files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" target "${line}")
      if(target MATCHES "^(${forbidden})$")
        file(RELATIVE_PATH rel "${SRC}" "${file}")
        list(APPEND failures "${rel}: ${target} (${meaning})")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(up_from_core "charts/.*|ui/.*|tabs/.*|main/.*")
rule(core "${up_from_core}|(QtGui/|QtWidgets/)?(${gui_names}|${widget_names})|QtGui/.*|QtWidgets/.*"
     "the core links Qt Core only and no layer above it")
rule(charts "ui/.*|tabs/.*|main/.*|(QtWidgets/)?(${widget_names})|QtWidgets/.*"
     "the charts paint without widgets and know no layer above them")
rule(ui "tabs/.*|main/.*" "shared widgets know no page and no window")
rule(tabs "main/.*" "pages reach the window through PageHost")

# A page folder may include its own headers and the page protocol, never another page.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SRC}/tabs" "${SRC}/tabs/*")
set(pages "")
foreach(entry ${entries})
  if(IS_DIRECTORY "${SRC}/tabs/${entry}")
    list(APPEND pages "${entry}")
  endif()
endforeach()
foreach(page ${pages})
  set(others ${pages})
  list(REMOVE_ITEM others "${page}")
  if(others)
    string(REPLACE ";" "|" others "${others}")
    rule("tabs/${page}" "tabs/(${others})/.*" "pages meet through tabs/page_links.h")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
message(STATUS "layers: every include points down")
