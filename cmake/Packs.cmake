# The built-in packs. Each pack's documents and its own sounds (assets/packs/<name>/) and the shared sheet images
# (assets/art/pack/) are staged as a folder in the data folder beside the game, where the
# self-tests read them, and that folder is archived by our own pack builder for the resources.

add_executable(fyq-pack-builder "${CMAKE_SOURCE_DIR}/tools/packbuilder/PackBuilder.cpp")
fyq_target_options(fyq-pack-builder)
target_link_libraries(fyq-pack-builder PRIVATE fyq_content)

file(GLOB FYQ_PACK_ART CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/art/pack/*.png")

# source folder | folder in the data folder | resource name
set(FYQ_BUILTIN_PACKS
  "quorvane|levels|LEVELS.FYQPACK"
  "clockwork|packs/clockwork|CLOCKWORK.FYQPACK"
  "deepfield|packs/deepfield|DEEPFIELD.FYQPACK"
  "reactor|packs/reactor|REACTOR.FYQPACK")

set(FYQ_PACK_OUTPUTS "")
foreach(pack IN LISTS FYQ_BUILTIN_PACKS)
  string(REPLACE "|" ";" parts "${pack}")
  list(GET parts 0 source)
  list(GET parts 1 dest)
  list(GET parts 2 resource)
  set(source_dir "${CMAKE_SOURCE_DIR}/assets/packs/${source}")
  if(NOT EXISTS "${source_dir}/pack.json")
    continue()
  endif()
  file(GLOB documents CONFIGURE_DEPENDS "${source_dir}/*.json" "${source_dir}/*.wav")
  set(staged "${CMAKE_BINARY_DIR}/${dest}")
  set(stamp "${CMAKE_BINARY_DIR}/pack-stamps/${source}.staged")
  # Staged afresh each time, so a document removed from the sources leaves no stale copy.
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${staged}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${documents} ${FYQ_PACK_ART} "${staged}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${documents} ${FYQ_PACK_ART}
    COMMENT "Staging the ${source} pack"
    VERBATIM)
  set(archive "${CMAKE_BINARY_DIR}/builtin-packs/${resource}")
  add_custom_command(
    OUTPUT "${archive}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/builtin-packs"
    COMMAND fyq-pack-builder "${staged}" "${archive}"
    DEPENDS "${stamp}" fyq-pack-builder
    COMMENT "Archiving the ${source} pack"
    VERBATIM)
  list(APPEND FYQ_PACK_OUTPUTS "${stamp}" "${archive}")
endforeach()

# The self-tests' server fixtures, under Server/testdata in the data folder.
set(FYQ_TESTDATA_OUTPUTS "")
if(EXISTS "${CMAKE_SOURCE_DIR}/assets/testdata")
  file(GLOB_RECURSE testdata CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/assets/testdata"
       "${CMAKE_SOURCE_DIR}/assets/testdata/*")
  foreach(file IN LISTS testdata)
    set(out "${CMAKE_BINARY_DIR}/Server/testdata/${file}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_SOURCE_DIR}/assets/testdata/${file}" "${out}"
      DEPENDS "${CMAKE_SOURCE_DIR}/assets/testdata/${file}"
      VERBATIM)
    list(APPEND FYQ_TESTDATA_OUTPUTS "${out}")
  endforeach()
endif()

add_custom_target(fyq_builtin_packs ALL DEPENDS ${FYQ_PACK_OUTPUTS} ${FYQ_TESTDATA_OUTPUTS})
