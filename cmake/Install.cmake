# Installation: the five deliverables, tovcore and tov.h in the usual places, a CMake package
# (find_package(tov) gives tov::headers, tov::tovek2 ... tov::tover6 and tov::tovcore) with the
# two toolchain files beside it, and pkg-config files (tov for the header, one per deliverable).
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(TOV_INSTALL_DELIVERABLES GLOBAL PROPERTY TOV_DELIVERABLES)
set(TOV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tov)
set(TOV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  # The DLLs themselves, not install(TARGETS): the import library the linker makes names the
  # exports undecorated, which a stdcall caller of tov.h cannot bind to.
  foreach(target IN LISTS TOV_INSTALL_DELIVERABLES ITEMS tovcore)
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
else()
  # lib<name>.so.<version>, the SONAME link lib<name>.so.<SOVERSION> and the link-time name.
  install(TARGETS ${TOV_INSTALL_DELIVERABLES} tovcore LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/tov.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
  # Import libraries that bind the decorated names (_tovsCRC24a_8u@12) to the undecorated
  # exports: one decorated .def for the five (cmake/Exports.cmake), --kill-at, --dllname per
  # deliverable.
  set(def ${TOV_STDCALL_DEF})
  set(implibs "")
  foreach(target IN LISTS TOV_INSTALL_DELIVERABLES)
    set(implib ${CMAKE_BINARY_DIR}/implib/lib${target}.dll.a)
    add_custom_command(OUTPUT ${implib}
      COMMAND ${TOV_MINGW_PREFIX}-dlltool --kill-at --dllname ${target}.dll
              --input-def ${def} --output-lib ${implib}
      DEPENDS ${def} VERBATIM)
    list(APPEND implibs ${implib})
  endforeach()
  # The same for MSVC's linker, in its own format: <deliverable>.lib from llvm-dlltool.
  find_program(TOV_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16)
  if(TOV_LLVM_DLLTOOL)
    foreach(target IN LISTS TOV_INSTALL_DELIVERABLES)
      set(implib ${CMAKE_BINARY_DIR}/implib/${target}.lib)
      add_custom_command(OUTPUT ${implib}
        COMMAND ${TOV_LLVM_DLLTOOL} -m i386 --kill-at -d ${def} -D ${target}.dll -l ${implib}
        DEPENDS ${def} VERBATIM)
      list(APPEND implibs ${implib})
    endforeach()
  else()
    message(STATUS "tov: llvm-dlltool not found, no import libraries for MSVC")
  endif()
  add_custom_target(tov_implibs ALL DEPENDS ${implibs})
  # The decorated .def too, for making an import library with another tool.
  install(FILES ${implibs} ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # tovcore's own import library, made the same way by platform/.
  install(FILES ${CMAKE_BINARY_DIR}/lib/libtovcore_import.a DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RENAME libtovcore.dll.a)
  set(TOV_INSTALL_WINDOWS TRUE)
else()
  set(TOV_INSTALL_WINDOWS FALSE)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tovConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/tovConfig.cmake INSTALL_DESTINATION ${TOV_INSTALL_CMAKEDIR})
# Same major version; the version file also refuses a 64-bit consumer.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/tovConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/tovConfig.cmake ${CMAKE_BINARY_DIR}/package/tovConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/toolchain-linux-i386.cmake ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
  DESTINATION ${TOV_INSTALL_CMAKEDIR})

# pkg-config files locate the prefix from their own directory, so the tree can move.
file(RELATIVE_PATH TOV_PC_PREFIX_REL /root/${TOV_INSTALL_PKGCONFIGDIR} /root)
string(REGEX REPLACE "/$" "" TOV_PC_PREFIX_REL "${TOV_PC_PREFIX_REL}")
set(TOV_PC_NAME tov)
set(TOV_PC_DESCRIPTION "tov baseband library: the header (load a deliverable at run time)")
set(TOV_PC_REQUIRES "")
set(TOV_PC_LIBS "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tov.pc.in ${CMAKE_BINARY_DIR}/package/tov.pc @ONLY)
set(pcfiles ${CMAKE_BINARY_DIR}/package/tov.pc)
foreach(target IN LISTS TOV_INSTALL_DELIVERABLES)
  string(REGEX REPLACE "^tove" "" code ${target})
  set(TOV_PC_NAME ${target})
  set(TOV_PC_DESCRIPTION "tov baseband library, deliverable ${target} (${TOV_${code}_ISA})")
  set(TOV_PC_REQUIRES "Requires: tov")
  if(WIN32)
    set(TOV_PC_LIBS "Libs: -L\${libdir} -l${target}")
  else()
    # With its run path the program starts without LD_LIBRARY_PATH.
    set(TOV_PC_LIBS "Libs: -L\${libdir} -Wl,-rpath,\${libdir} -l${target}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tov.pc.in ${CMAKE_BINARY_DIR}/package/${target}.pc @ONLY)
  list(APPEND pcfiles ${CMAKE_BINARY_DIR}/package/${target}.pc)
endforeach()
install(FILES ${pcfiles} DESTINATION ${TOV_INSTALL_PKGCONFIGDIR})

# Install into a temporary prefix and build a small consumer against the installed tree.
# A sanitizer build is for the suite only: its objects need the runtime loaded first.
if(TOV_BUILD_TESTS AND NOT TOV_SANITIZE)
  if(WIN32)
    set(platform win)
  else()
    set(platform linux)
  endif()
  add_test(NAME ${platform}.install
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/run.sh ${platform} ${CMAKE_BINARY_DIR})
  set_tests_properties(${platform}.install PROPERTIES TIMEOUT 300)
  if(WIN32)
    set_tests_properties(${platform}.install PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;WINEARCH=win32;DISPLAY=")
  endif()
endif()
