# tov_add_deliverable(<level>): one deliverable from the one source tree, compiled for its
# instruction-set level. Every source under frame/, crc/ and mimo/ joins all five.
include_guard(GLOBAL)

file(GLOB_RECURSE TOV_LIBRARY_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/frame/*.cpp ${PROJECT_SOURCE_DIR}/frame/*.S
  ${PROJECT_SOURCE_DIR}/crc/*.cpp ${PROJECT_SOURCE_DIR}/crc/*.S
  ${PROJECT_SOURCE_DIR}/mimo/*.cpp ${PROJECT_SOURCE_DIR}/mimo/*.S)

# Exact floating point (SSE math, nothing contracted) and nothing that needs a runtime:
# no exceptions, RTTI, unwind tables, stack protector, guard variables, or loops turned
# into library calls. A call the compiler still emits fails the -nostdlib link.
set(TOV_LIBRARY_CXX_FLAGS
  -O2 -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
  -fno-strict-aliasing -fvisibility=hidden -fvisibility-inlines-hidden
  -mfpmath=sse -ffp-contract=off -fno-fast-math
  # The code clears the upper ymm halves itself (frame/upper_state.h), at every optimisation
  # level; without the compiler's own insertion, the binary check sees any place it does not.
  -mno-vzeroupper
  -mpreferred-stack-boundary=4 -mincoming-stack-boundary=4
  -Wall -Wextra -Wno-attributes -Wno-unused-parameter)
if(WIN32)
  list(APPEND TOV_LIBRARY_CXX_FLAGS -mno-stack-arg-probe)
endif()

# Sanitizer builds (Linux only) may link the sanitizer runtime; every other build links nothing.
set(TOV_SANITIZE "" CACHE STRING "Sanitizers for the native build, e.g. address,undefined")

# Compile settings of a level: its library objects, the test-only twin's internals and the
# deliverable's version resource are all built with them.
function(tov_level_compile_settings target level)
  set(gen ${CMAKE_BINARY_DIR}/gen/${level})
  set_target_properties(${target} PROPERTIES CXX_STANDARD 20 CXX_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR} ${gen})
  target_compile_definitions(${target} PRIVATE TOV_LEVEL=${TOV_${level}_INDEX} TOV_BUILDING_LIBRARY)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${TOV_LIBRARY_CXX_FLAGS}> ${TOV_${level}_FLAGS})
  # The include directory of tovcore's import.
  target_link_libraries(${target} PRIVATE tovcore_import)
  if(TOV_SANITIZE AND NOT WIN32)
    # -O1 keeps the instrumented build a third of the compile time; the sanitizers check the
    # memory behaviour of the source, which does not depend on the optimisation level.
    target_compile_options(${target} PRIVATE -fsanitize=${TOV_SANITIZE} -fno-omit-frame-pointer -O1)
  endif()
endfunction()

# Link settings shared by a deliverable and its test-only twin.
function(tov_level_link_settings target)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target} LINKER_LANGUAGE CXX)
  if(WIN32)
    # No C runtime, no libgcc, no default libraries: the import table names tovcore.dll alone.
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,_DllMain@12
      -Wl,--enable-stdcall-fixup -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh)
  else()
    set_target_properties(${target} PROPERTIES PREFIX "lib")
    target_link_options(${target} PRIVATE
      -Wl,-z,defs -Wl,-z,now -Wl,-z,relro -Wl,-z,noexecstack -Wl,--no-undefined -Wl,--enable-new-dtags)
    # tovcore is found beside the deliverable, wherever the pair is installed.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "\$ORIGIN")
    if(TOV_SANITIZE)
      target_link_options(${target} PRIVATE -fsanitize=${TOV_SANITIZE})
    else()
      target_link_options(${target} PRIVATE -nostdlib)
    endif()
  endif()
endfunction()

function(tov_add_deliverable level)
  list(GET TOV_${level}_VERSION 0 major)
  list(GET TOV_${level}_VERSION 1 minor)
  list(GET TOV_${level}_VERSION 2 update)
  list(GET TOV_${level}_VERSION 3 revision)
  list(GET TOV_${level}_VERSION 4 nameText)
  list(GET TOV_${level}_VERSION 5 dateText)
  set(target tove${level})
  if(WIN32)
    set(fileName "${target}.dll")
  else()
    set(fileName "lib${target}.so")
  endif()
  set(TOV_CPU_CODE ${level})
  set(TOV_VERSION_MAJOR ${major})
  set(TOV_VERSION_MINOR ${minor})
  set(TOV_VERSION_UPDATE ${update})
  set(TOV_REVISION_HEX ${revision})
  set(TOV_NAME_TEXT "${nameText}")
  set(TOV_VERSION_TEXT "${major}.${minor}.${update} (r0x${revision})")
  set(TOV_DATE_TEXT "${dateText}")
  set(TOV_FILE_NAME "${fileName}")
  set(TOV_FILE_VERSION_TEXT "${major},${minor},${update},1")
  set(TOV_TARGETS_TEXT "${TOV_${level}_TARGETS}")
  set(gen ${CMAKE_BINARY_DIR}/gen/${level})
  configure_file(${PROJECT_SOURCE_DIR}/frame/version_values.h.in ${gen}/version_values.h @ONLY)

  # The level's library sources, compiled once for the deliverable and its test-only twin.
  add_library(tovo${level} OBJECT ${TOV_LIBRARY_SOURCES})
  tov_level_compile_settings(tovo${level} ${level})

  add_library(${target} SHARED $<TARGET_OBJECTS:tovo${level}>)
  tov_level_compile_settings(${target} ${level})
  tov_level_link_settings(${target})
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES VERSION ${major}.${minor}.${update} SOVERSION ${TOV_SOVERSION})
  endif()
  if(WIN32)
    # A copy of the resource script per deliverable, beside its own generated values.
    configure_file(${PROJECT_SOURCE_DIR}/frame/version.rc ${gen}/version.rc COPYONLY)
    target_sources(${target} PRIVATE ${TOV_EXPORTS_DEF} ${gen}/version.rc)
    set_source_files_properties(${gen}/version.rc PROPERTIES OBJECT_DEPENDS ${gen}/version_values.h)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${TOV_EXPORTS_MAP})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TOV_EXPORTS_MAP})
  endif()

  # The test-only twin: the same objects plus tests/internals/, compiled with the same flags,
  # which exports internal functions (zero fill, lane operations, engine pieces) for
  # white-box tests.
  if(TOV_BUILD_TESTS)
    file(GLOB internals CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/internals/*.cpp)
    add_library(tovi${level} SHARED $<TARGET_OBJECTS:tovo${level}> ${internals})
    tov_level_compile_settings(tovi${level} ${level})
    target_include_directories(tovi${level} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    tov_level_link_settings(tovi${level})
    set_property(GLOBAL APPEND PROPERTY TOV_INTERNALS tovi${level})
  endif()
  set_property(GLOBAL APPEND PROPERTY TOV_DELIVERABLES ${target})
endfunction()
