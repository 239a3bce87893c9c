# cmake -P script: writes the version section's bytes as a C++ array.
# Layout (little-endian): "FYQVER01", u16 file version[4], u16 product version[4],
# u16 translation count, (u16 language, u16 code page) each, u16 string count,
# then per string: u16 key bytes, key (UTF-8), u16 value bytes, value (UTF-8).

string(REPLACE "." ";" parts "${VERSION}")
list(LENGTH parts n)
while(n LESS 4)
  list(APPEND parts 0)
  list(LENGTH parts n)
endwhile()
list(GET parts 0 v0)
list(GET parts 1 v1)
list(GET parts 2 v2)
list(GET parts 3 v3)
if(v3 EQUAL 0)
  set(short "${v0}.${v1}.${v2}")
else()
  set(short "${v0}.${v1}.${v2}.${v3}")
endif()

set(hash "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=10 HEAD
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE git_hash
                  RESULT_VARIABLE git_result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_result EQUAL 0 AND NOT git_hash STREQUAL "")
    set(hash "${git_hash}")
  endif()
endif()

set(bytes "")
macro(add_u16 value)
  math(EXPR lo "(${value}) & 255")
  math(EXPR hi "((${value}) >> 8) & 255")
  list(APPEND bytes ${lo} ${hi})
endmacro()
macro(add_text text)
  string(LENGTH "${text}" len)
  add_u16(${len})
  if(len GREATER 0)
    string(HEX "${text}" hex)
    string(REGEX MATCHALL ".." pairs "${hex}")
    foreach(p IN LISTS pairs)
      math(EXPR b "0x${p}")
      list(APPEND bytes ${b})
    endforeach()
  endif()
endmacro()

foreach(c F Y Q V E R 0 1)
  string(HEX "${c}" h)
  math(EXPR b "0x${h}")
  list(APPEND bytes ${b})
endforeach()
foreach(v ${v0} ${v1} ${v2} ${v3} ${v0} ${v1} ${v2} ${v3})
  add_u16(${v})
endforeach()
add_u16(1)
add_u16(0x0409)
add_u16(0x04B0)
set(strings
  "ProductName=Quorvane"
  "ProductVersion=${short} ${hash}"
  "FileVersion=${v0}.${v1}.${v2}.${v3}"
  "CompanyName=Ferrow"
  "FileDescription=Quorvane"
  "TarvoComponentName=Quorvane")
list(LENGTH strings count)
add_u16(${count})
foreach(s IN LISTS strings)
  string(FIND "${s}" "=" eq)
  string(SUBSTRING "${s}" 0 ${eq} key)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${s}" ${start} -1 value)
  add_text("${key}")
  add_text("${value}")
endforeach()

list(JOIN bytes ", " body)
set(content "// Made by the build: the version record of the executable.\n__attribute__((section(\".fyq.version\"), used, aligned(8)))\nextern const unsigned char fyq_version_section[] = {\n    ${body}};\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
