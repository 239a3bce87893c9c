# Content the build makes from sources, and the data folder the game reads beside itself in
# the build tree (the game's folder is the build folder).

set(FYQ_PYTHON /usr/bin/python3)

# The menu music resource, converted from the standard MIDI file by our own tool.
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/menu.mids"
  COMMAND "${FYQ_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/midi_to_mids.py"
          "${CMAKE_SOURCE_DIR}/assets/music/menu.mid" "${CMAKE_BINARY_DIR}/menu.mids"
  DEPENDS "${CMAKE_SOURCE_DIR}/assets/music/menu.mid" "${CMAKE_SOURCE_DIR}/tools/midi_to_mids.py"
  COMMENT "Converting the menu music"
  VERBATIM)

# The two font files the HUD and the UI look for beside the program.
set(FYQ_DATA_FILES
  "${CMAKE_SOURCE_DIR}/assets/fonts/IBMPlexMono_700Bold.ttf|fyq-hud.ttf"
  "${CMAKE_SOURCE_DIR}/assets/fonts/BarlowCondensed_700Bold.ttf|fyq-ui.ttf")
set(data_outputs "")
foreach(pair IN LISTS FYQ_DATA_FILES)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/${to}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${from}" "${CMAKE_BINARY_DIR}/${to}"
    DEPENDS "${from}"
    VERBATIM)
  list(APPEND data_outputs "${CMAKE_BINARY_DIR}/${to}")
endforeach()
add_custom_target(fyq_data_folder ALL DEPENDS ${data_outputs})
add_dependencies(quorvane fyq_data_folder)
