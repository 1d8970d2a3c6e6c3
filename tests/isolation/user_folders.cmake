# A user whose home, settings file and temporary folder all lie in one folder: the folders made
# for it, the environment that points a program there, and the check that a program left
# nothing there.

set(TAVOLINE_USER_FOLDERS home home/.config home/.local/share home/.local/state home/.cache tmp)

# NAME=value entries, as ctest's ENVIRONMENT property takes them.
function(tavoline_user_environment out folder)
  set(${out}
    "HOME=${folder}/home"
    "XDG_CONFIG_HOME=${folder}/home/.config"
    "XDG_DATA_HOME=${folder}/home/.local/share"
    "XDG_STATE_HOME=${folder}/home/.local/state"
    "XDG_CACHE_HOME=${folder}/home/.cache"
    "TMPDIR=${folder}/tmp"
    "TEMP=${folder}/tmp"
    "TAVOLINE_SETTINGS_FILE=${folder}/settings.ini"
    "APPDATA=${folder}/home/AppData/Roaming"
    PARENT_SCOPE)
endfunction()

function(tavoline_make_user_folders folder)
  file(REMOVE_RECURSE "${folder}")
  foreach(sub ${TAVOLINE_USER_FOLDERS})
    file(MAKE_DIRECTORY "${folder}/${sub}")
  endforeach()
endfunction()

# Fails when anything was left in `folder` or one of its user folders was removed.
function(tavoline_check_user_folders folder)
  file(GLOB_RECURSE left LIST_DIRECTORIES false "${folder}/*")
  file(GLOB_RECURSE left_hidden LIST_DIRECTORIES false "${folder}/.*")
  list(APPEND left ${left_hidden})
  if(left)
    list(JOIN left "\n  " shown)
    message(FATAL_ERROR "left in the user's folders:\n  ${shown}")
  endif()
  foreach(sub ${TAVOLINE_USER_FOLDERS})
    if(NOT IS_DIRECTORY "${folder}/${sub}")
      message(FATAL_ERROR "the user's folder ${sub} was removed: ${folder}")
    endif()
  endforeach()
endfunction()
