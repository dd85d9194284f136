# The Debian package, made by `cpack -G DEB` in a build folder as tamblor_<version>_<arch>.deb
# (scripts/make-deb.sh builds it; scripts/test-package.sh lints, installs and removes it). Its
# version is the project's; its dependencies come from the shared libraries the executable links.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
set(CPACK_PACKAGE_CONTACT "The Tamblor developers <tamblor@example.org>")

# Debian's copyright file, in its machine-readable form, around the text of LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FIND license_lines "Copyright (c) 2026 the Tamblor developers" copyright_line)
if(copyright_line EQUAL -1)
  message(FATAL_ERROR "LICENSE lacks the copyright line that Debian's copyright file repeats")
endif()
math(EXPR terms_start "${copyright_line} + 1")
list(SUBLIST license_lines ${terms_start} -1 license_terms)
set(license_paragraph "")
foreach(line IN LISTS license_terms)
  if(line STREQUAL "")
    string(APPEND license_paragraph " .\n")
  else()
    string(APPEND license_paragraph " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n(.*)\n$" "\\1" license_paragraph "${license_paragraph}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${debian_dir}/changelog @ONLY)

# Debian keeps man pages and changelogs compressed, without a time stamp in the gzip header.
find_program(TAMBLOR_GZIP gzip)
if(NOT TAMBLOR_GZIP)
  message(STATUS "gzip not found: no Debian package")
  return()
endif()
# The package's Depends come from dpkg-shlibdeps, which cpack runs on the executables that
# `file` tells it are ELF. Without either, cpack would fail or, worse, write a package that
# depends on nothing and does not start where libxml2 is missing: no package then.
find_program(TAMBLOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TAMBLOR_FILE file)
if(NOT TAMBLOR_DPKG_SHLIBDEPS OR NOT TAMBLOR_FILE)
  message(STATUS "dpkg-shlibdeps (dpkg-dev) or file not found: no Debian package "
                 "(scripts/make-deb.sh installs them)")
  return()
endif()
add_custom_command(
  OUTPUT ${debian_dir}/tamblor.1.gz ${debian_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/tamblor.1 ${debian_dir}/tamblor.1
  COMMAND ${TAMBLOR_GZIP} -9nf ${debian_dir}/tamblor.1
  COMMAND ${TAMBLOR_GZIP} -9nkf ${debian_dir}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/tamblor.1 ${debian_dir}/changelog
  COMMENT "Compressing the man page and the changelog for the Debian package"
  VERBATIM)
add_custom_target(debian_files ALL DEPENDS ${debian_dir}/tamblor.1.gz ${debian_dir}/changelog.gz)

install(FILES ${debian_dir}/tamblor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
# The packaged executable is stripped as Debian's own tools strip it, notes and comments too
# (the "tool" component, which holds it, is installed first).
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tamblor\"
                COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamblor)
set(CPACK_PACKAGE_VENDOR "the Tamblor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes Kestrava's enumerations as Lua constants")
# The package's long description, lines of at most 80 characters (no semicolons: CMake lists).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tamblor reads the data files of an installed copy of the game Kestrava (loose\n"
  "files and .pak archives, with or without the add-on's folder), takes the newest\n"
  "copy of each, and writes every enumeration value the game defines (towns,\n"
  "war machines, creatures, spells, artifacts, resources, hero skills, perks and\n"
  "feats) as a named Lua constant, in one file for the game's scripts.\n"
  "\n"
  "It is meant for people who write scripts and mods for the game. It never\n"
  "changes the game's files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPackDeb leaves out Depends, with a warning at most, whenever dpkg-shlibdeps is missing or
# finds nothing (run with a PATH that lacks dpkg's tools, say): a package so made does not
# start where libxml2 is missing. It is checked once written, and removed and failed then.
file(WRITE ${debian_dir}/check-depends.cmake [=[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb --field ${package} Depends OUTPUT_VARIABLE depends
                    RESULT_VARIABLE code OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT code EQUAL 0 OR depends STREQUAL "")
      file(REMOVE ${package})
      message(FATAL_ERROR "The Debian package came out without Depends (is dpkg-dev installed?), "
                          "so it is not written: it would not start without its shared libraries")
    endif()
  endif()
endforeach()
]=])
set(CPACK_POST_BUILD_SCRIPTS ${debian_dir}/check-depends.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package holds two components only: the README beside its copyright file, the man page
# compressed, no second licence file.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};tool;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
