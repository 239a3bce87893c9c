# The ".fyq.version" section of the executable: the build's version numbers and texts,
# rewritten whenever the version or the git commit changes.

set(FYQ_VERSION_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/GenerateVersionSection.cmake")

function(fyq_version_section target)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}/version_section.cpp")
  add_custom_target(${target}_stamp
    COMMAND "${CMAKE_COMMAND}" -DOUT=${out} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DVERSION=${PROJECT_VERSION} -P "${FYQ_VERSION_SCRIPT}"
    BYPRODUCTS "${out}"
    COMMENT "Stamping the build version"
    VERBATIM)
  add_library(${target} OBJECT "${out}")
  add_dependencies(${target} ${target}_stamp)
endfunction()
