# Installation and the Debian package: the command, its manual page and its
# bash completion, in the places GNUInstallDirs names. Nothing else is
# installed: the library is linked into the command, and the test, fuzz and
# benchmark programs stay in the build tree.
include(GNUInstallDirs)

# The Maintainer field, and the signature of the package's changelog: the
# packager's name and address, taken as Debian's own tools take them
# (DEBFULLNAME and DEBEMAIL), else from the identity git commits with in
# this source tree. -DVARLO_PACKAGE_MAINTAINER="Name <address>" gives
# another. The project has no address of its own to stand in: with none
# known, the package is not made (scripts/check-package.sh says how).
# A build folder configured before keeps the placeholder it was given then.
if(VARLO_PACKAGE_MAINTAINER STREQUAL "varlofeed developers <varlofeed@example.org>")
  unset(VARLO_PACKAGE_MAINTAINER CACHE)
endif()
if(NOT DEFINED CACHE{VARLO_PACKAGE_MAINTAINER})
  set(_varlo_maintainer "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(_varlo_maintainer "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(_varlo_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    find_program(VARLO_GIT git)
    if(VARLO_GIT)
      execute_process(COMMAND ${VARLO_GIT} -C ${PROJECT_SOURCE_DIR} config user.name
                      OUTPUT_VARIABLE _varlo_git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${VARLO_GIT} -C ${PROJECT_SOURCE_DIR} config user.email
                      OUTPUT_VARIABLE _varlo_git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT _varlo_git_name STREQUAL "" AND NOT _varlo_git_email STREQUAL "")
        set(_varlo_maintainer "${_varlo_git_name} <${_varlo_git_email}>")
      endif()
    endif()
  endif()
  set(VARLO_PACKAGE_MAINTAINER "${_varlo_maintainer}"
      CACHE STRING "Name and address for the Debian package's Maintainer field")
endif()

# Debian's manual pages and changelogs are compressed with gzip -9n: no
# name and no time in the header, so a rebuild gives the same bytes.
find_program(VARLO_GZIP gzip REQUIRED)
set(_varlo_debian_dir ${PROJECT_BINARY_DIR}/debian)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VARLO_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# The time of the build, or SOURCE_DATE_EPOCH's, as Debian's changelogs write it.
string(TIMESTAMP VARLO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in ${_varlo_debian_dir}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${_varlo_debian_dir}/varlofeed.1.gz ${_varlo_debian_dir}/changelog.Debian.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/varlofeed.1 ${_varlo_debian_dir}/
                   COMMAND ${VARLO_GZIP} -9nf ${_varlo_debian_dir}/varlofeed.1
                   COMMAND ${VARLO_GZIP} -9nkf ${_varlo_debian_dir}/changelog.Debian
                   DEPENDS ${PROJECT_SOURCE_DIR}/doc/varlofeed.1 ${_varlo_debian_dir}/changelog.Debian
                   VERBATIM)
add_custom_target(varlofeed_compressed_docs ALL
                  DEPENDS ${_varlo_debian_dir}/varlofeed.1.gz ${_varlo_debian_dir}/changelog.Debian.gz)

install(TARGETS varlofeed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_varlo_debian_dir}/varlofeed.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/varlofeed.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME varlofeed)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${_varlo_debian_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# `cpack -G DEB` in a build directory makes varlofeed_<version>-1_<arch>.deb:
# a packaging of the upstream version, revision 1.
set(CPACK_PACKAGE_NAME varlofeed)
set(CPACK_PACKAGE_VENDOR "the varlofeed developers")
set(CPACK_PACKAGE_CONTACT "${VARLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert ESRI shapefiles to SQL for MySQL and MariaDB")
set(CPACK_PACKAGE_DESCRIPTION
    "varlofeed reads a shapefile set (.shp shapes, .shx index, .dbf attribute table,\n"
    "with its .prj and .cpg) and writes SQL text that creates a table and loads\n"
    "every record, the shape as a geometry. With --modern it writes exact\n"
    "geometries with their SRID, UTF-8 texts and typed, nullable columns, loaded\n"
    "into a staging table that replaces the table only when every record was\n"
    "read, for today's MariaDB and MySQL 8.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-client | default-mysql-client, bash-completion")
# The C and C++ runtime come from dpkg-shlibdeps (dpkg-dev). PROJ is loaded
# with dlopen when a .prj is read, so no tool sees it in the binary: its
# package is named here, found from the library the build was made with
# (libproj25 for libproj.so.25).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_filename_component(_varlo_proj_dir ${VARLO_PROJ_LIBRARY} DIRECTORY)
execute_process(COMMAND dpkg-query -S ${_varlo_proj_dir}/${VARLO_PROJ_SONAME}
                OUTPUT_VARIABLE _varlo_proj_owner ERROR_QUIET RESULT_VARIABLE _varlo_proj_status)
if(_varlo_proj_status EQUAL 0 AND _varlo_proj_owner MATCHES "^([^:,]+)")
  set(VARLO_PROJ_PACKAGE ${CMAKE_MATCH_1})
elseif(VARLO_PROJ_SONAME MATCHES "^libproj\\.so\\.([0-9]+)$")
  # Not installed from a package (built by hand, say): Debian's naming rule.
  set(VARLO_PROJ_PACKAGE libproj${CMAKE_MATCH_1})
else()
  message(FATAL_ERROR "No Debian package name for ${VARLO_PROJ_SONAME}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${VARLO_PROJ_PACKAGE})

include(CPack)
