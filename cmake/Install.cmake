# Where an installation puts things, and the helpers that put them there.
#
#   bin/                         the programs
#   lib/<multiarch>/hlv30512/    the platform libraries and the screen module
#                                (private: found through the programs' RPATH)
#   share/hlv30512/              data files
#   share/man/man1, man8         the manual pages, made from each program's --help
#   include/hlv30512/platform/   the platform libraries' headers
#   lib/<multiarch>/cmake/hlv_platform/
#                                the CMake package of the platform libraries:
#                                find_package(hlv_platform) gives
#                                hlv::program, hlv::data, hlv::net, hlv::ui,
#                                hlv::hostlib, hlv::hosting
#
# Every installed file belongs to one package component:
#   common   the platform libraries, the screen module, hlv-server (which the
#            desktop and the tools also start as their own server), shared data
#   server   the server's systemd service and configuration, hlv-admin
#   desktop  hlv-desktop, its menu entry and icon
#   tools    hlv-script and the command-line tools
#   dev      the platform headers and the CMake package, to build a screen
#            module outside this tree (docs/architecture.md)
#
# A new program is installed with one line beside its add_executable:
#   hlv_install_program(hlv-report COMPONENT tools NAME "relatório de receita bruta")
# and a data file with
#   hlv_install_data(FILES tables/x.json COMPONENT common [DESTINATION sub/folder])
# (docs/packaging.md lists the helpers.)
include(GNUInstallDirs)

set(HLV_INSTALL_PKGLIBDIR "${CMAKE_INSTALL_LIBDIR}/hlv30512")
set(HLV_INSTALL_PKGDATADIR "${CMAKE_INSTALL_DATADIR}/hlv30512")
set(HLV_INSTALL_SYSCONFDIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/hlv30512")
set(HLV_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/hlv30512")
set(HLV_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/hlv_platform")
set(HLV_COMPONENTS common server desktop tools dev)

# The private library and data folders seen from the programs' folder: what
# the RPATH and the programs' own searches use, so that an installation works
# from whatever prefix it is copied to.
file(RELATIVE_PATH HLV_PKGLIBDIR_FROM_BINDIR "/${CMAKE_INSTALL_BINDIR}" "/${HLV_INSTALL_PKGLIBDIR}")
file(RELATIVE_PATH HLV_PKGDATADIR_FROM_BINDIR "/${CMAKE_INSTALL_BINDIR}" "/${HLV_INSTALL_PKGDATADIR}")

find_program(HLV_HELP2MAN help2man)

function(hlv_check_component component)
  if(NOT component IN_LIST HLV_COMPONENTS)
    message(FATAL_ERROR "unknown install component '${component}' (one of: ${HLV_COMPONENTS})")
  endif()
endfunction()

# hlv_install_program(TARGET COMPONENT c NAME "what it is" [SECTION 1|8])
# Installs the program in bin/ with an RPATH to the private library folder,
# and its manual page, made at build time by help2man from the program's own
# --help and --version, in the section given (1 unless told).
function(hlv_install_program target)
  cmake_parse_arguments(P "" "COMPONENT;NAME;SECTION" "" ${ARGN})
  hlv_check_component(${P_COMPONENT})
  if(NOT P_NAME)
    message(FATAL_ERROR "hlv_install_program(${target}): NAME, the one-line description of its manual page, is missing")
  endif()
  if(NOT P_SECTION)
    set(P_SECTION 1)
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${HLV_PKGLIBDIR_FROM_BINDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${P_COMPONENT})

  if(NOT HLV_HELP2MAN)
    message(WARNING "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.${P_SECTION})
  # The NAME line goes through an include file: help2man takes its texts in
  # UTF-8 from files, not from its command line.
  set(names ${CMAKE_BINARY_DIR}/man/${target}.h2m)
  file(WRITE ${names} "[NAME]\n${target} \\- ${P_NAME}\n")
  # The programs run from the build tree; the desktop without a display and
  # a sanitized build without its leak report on the help text. They run
  # through cmake/HelpForMan.sh, which gives help2man the synopsis heading it
  # looks for in front of the programs' Portuguese one.
  add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
              HLV_MAN_PROGRAM=$<TARGET_FILE:${target}>
              ${HLV_HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr --section=${P_SECTION}
              --include=${names} --output=${page} ${PROJECT_SOURCE_DIR}/cmake/HelpForMan.sh
      COMMAND gzip -9nkf ${page}
      DEPENDS ${target} ${names} ${PROJECT_SOURCE_DIR}/cmake/HelpForMan.sh
      BYPRODUCTS ${page}.gz
      COMMENT "Manual page ${target}(${P_SECTION})"
      VERBATIM)
  add_custom_target(${target}_manpage ALL DEPENDS ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${P_SECTION} COMPONENT ${P_COMPONENT})
endfunction()

# hlv_install_library(TARGET): a platform library into the private folder,
# finding the other platform libraries beside itself, and into the exported
# package as hlv::<name without hlv_>. Its headers are the .h files of its
# folder (but *Internal.h, which only its own sources include): they are its
# public header set, which also gives the library and its users the include
# path from the source tree's top ("platform/data/Value.h"), and they are
# installed under include/hlv30512 with it. Where it is built is noted for
# dpkg-shlibdeps (packaging/CMakeLists.txt).
function(hlv_install_library target)
  set_property(GLOBAL APPEND PROPERTY HLV_PRIVATE_LIBRARY_BUILD_DIRS ${CMAKE_CURRENT_BINARY_DIR})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "Internal\\.h$")
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${headers})
  string(REGEX REPLACE "^hlv_" "" name ${target})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN" EXPORT_NAME ${name})
  install(TARGETS ${target} EXPORT hlv_platform
          LIBRARY DESTINATION ${HLV_INSTALL_PKGLIBDIR} COMPONENT common NAMELINK_SKIP
          FILE_SET HEADERS DESTINATION ${HLV_INSTALL_INCLUDEDIR} COMPONENT dev)
endfunction()

# The package of the platform libraries, for a screen built outside this
# tree: find_package(hlv_platform 0.1) with the imported targets of every
# hlv_install_library, and hlv_embed_resource (cmake/Resources.cmake). A
# release of another minor version is another package (the libraries'
# classes are their interface).
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/hlv_platformConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/hlv_platformConfig.cmake
                              INSTALL_DESTINATION ${HLV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/hlv_platformConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(EXPORT hlv_platform NAMESPACE hlv:: FILE hlv_platformTargets.cmake
        DESTINATION ${HLV_INSTALL_CMAKEDIR} COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/cmake/hlv_platformConfig.cmake ${CMAKE_BINARY_DIR}/cmake/hlv_platformConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/Resources.cmake ${CMAKE_CURRENT_LIST_DIR}/EmbedResource.cmake
        DESTINATION ${HLV_INSTALL_CMAKEDIR} COMPONENT dev)

# hlv_install_module(TARGET): a loadable module into the private folder,
# where the hosts look for it (platform/hosting/ModuleInterface.h).
function(hlv_install_module target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${HLV_INSTALL_PKGLIBDIR} COMPONENT common)
endfunction()

# hlv_install_data(FILES f... | DIRECTORY d... COMPONENT c [DESTINATION sub])
# Data files into share/hlv30512/[sub]; a program finds them through
# HLV_PKGDATADIR_FROM_BINDIR relative to its own folder.
function(hlv_install_data)
  cmake_parse_arguments(D "" "COMPONENT;DESTINATION" "FILES;DIRECTORY" ${ARGN})
  hlv_check_component(${D_COMPONENT})
  set(dest ${HLV_INSTALL_PKGDATADIR})
  if(D_DESTINATION)
    set(dest ${dest}/${D_DESTINATION})
  endif()
  if(D_FILES)
    install(FILES ${D_FILES} DESTINATION ${dest} COMPONENT ${D_COMPONENT})
  endif()
  if(D_DIRECTORY)
    install(DIRECTORY ${D_DIRECTORY} DESTINATION ${dest} COMPONENT ${D_COMPONENT})
  endif()
endfunction()
