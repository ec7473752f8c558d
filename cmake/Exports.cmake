# The link files of the export list (frame/export_list.h), written at configure time into
# gen/; an edit of the list (or of tov.h) configures again:
#   TOV_EXPORTS_DEF     the DLLs' exports by name and ordinal
#   TOV_EXPORTS_MAP     the ELF version script: the exports global, everything else local
#   TOV_STDCALL_DEF     the names as a C caller of tov.h links them (name@argBytes), from
#                       which dlltool --kill-at makes the import libraries that bind them to
#                       the undecorated exports (--dllname gives which deliverable)
# tov.h's ordinal constants (kOrdinalTovsCRC24a_8u = 5) are checked against the list here.
include_guard(GLOBAL)

set(TOV_EXPORT_LIST ${PROJECT_SOURCE_DIR}/frame/export_list.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TOV_EXPORT_LIST} ${PROJECT_SOURCE_DIR}/include/tov.h)

file(STRINGS ${TOV_EXPORT_LIST} lines REGEX "^ *X\\(")
# Without the line continuations, which would escape the list separators.
string(REPLACE "\\" "" lines "${lines}")
file(STRINGS ${PROJECT_SOURCE_DIR}/include/tov.h ordinalLines REGEX "kOrdinal[A-Za-z0-9_]+ = [0-9]+")
set(def "")
set(stdcallDef "")
set(globals "")
set(expected 1)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *X\\(([0-9]+), ([A-Za-z0-9_]+), ([A-Za-z0-9_]+), ([0-9]+)\\)")
    message(FATAL_ERROR "frame/export_list.h: cannot read \"${line}\"")
  endif()
  set(ordinal ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(argBytes ${CMAKE_MATCH_4})
  if(NOT ordinal EQUAL expected)
    message(FATAL_ERROR "frame/export_list.h: ${name} has ordinal ${ordinal}, expected ${expected}")
  endif()
  string(SUBSTRING ${name} 0 1 first)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOUPPER ${first} first)
  if(NOT ordinalLines MATCHES "kOrdinal${first}${rest} = ${ordinal}[,;]|kOrdinal${first}${rest} = ${ordinal}$")
    message(FATAL_ERROR "include/tov.h: kOrdinal${first}${rest} must be ${ordinal}, as in frame/export_list.h")
  endif()
  string(APPEND def "  ${name} @${ordinal}\n")
  string(APPEND stdcallDef "  ${name}@${argBytes} @${ordinal}\n")
  string(APPEND globals "    ${name};\n")
  math(EXPR expected "${expected} + 1")
endforeach()
list(LENGTH lines count)
list(LENGTH ordinalLines ordinalCount)
if(count EQUAL 0 OR NOT ordinalCount EQUAL count)
  message(FATAL_ERROR "include/tov.h has ${ordinalCount} ordinal constants, frame/export_list.h ${count} exports")
endif()

# Each written only when its content changes, so configuring again relinks nothing.
function(tov_write_generated path content)
  file(WRITE ${path}.new "${content}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()
set(TOV_EXPORTS_DEF ${CMAKE_BINARY_DIR}/gen/exports.def)
set(TOV_EXPORTS_MAP ${CMAKE_BINARY_DIR}/gen/exports.map)
set(TOV_STDCALL_DEF ${CMAKE_BINARY_DIR}/gen/tov_stdcall.def)
set(origin "written by cmake/Exports.cmake from frame/export_list.h")
tov_write_generated(${TOV_EXPORTS_DEF} "; ${origin}\nEXPORTS\n${def}")
tov_write_generated(${TOV_EXPORTS_MAP} "/* ${origin} */\n{\n  global:\n${globals}  local: *;\n};\n")
tov_write_generated(${TOV_STDCALL_DEF} "; ${origin}\nEXPORTS\n${stdcallDef}")
