# Embeds the files a resource manifest names into an object library, with .incbin.
# Manifest lines: TYPE NAME PATH, where NAME is a name or #id and PATH is relative to the
# source tree, or starts with ${BUILD}/ for a file the build makes. '#' at a line's start is a comment.

set(FYQ_RESOURCE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/GenerateResources.cmake")

function(fyq_resources target manifest)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(asm "${out_dir}/resources.S")
  set(table "${out_dir}/resource_table.cpp")
  set(depends "${manifest}")
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" lines)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      separate_arguments(parts UNIX_COMMAND "${line}")
      list(GET parts 2 path)
      string(REPLACE "\${BUILD}" "${CMAKE_BINARY_DIR}" path "${path}")
      if(NOT IS_ABSOLUTE "${path}")
        set(path "${CMAKE_SOURCE_DIR}/${path}")
      endif()
      list(APPEND depends "${path}")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT "${asm}" "${table}"
    COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${manifest} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_ASM=${asm} -DOUT_TABLE=${table}
            -P "${FYQ_RESOURCE_SCRIPT}"
    DEPENDS ${depends} "${FYQ_RESOURCE_SCRIPT}"
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  add_library(${target} OBJECT "${asm}" "${table}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
