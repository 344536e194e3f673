# Installation and the Debian package: the command, its manual page and its
# bash completion, in the places GNUInstallDirs names. Nothing else is
# installed: the library is linked into the command, and the test, fuzz and
# benchmark programs stay in the build tree.
include(GNUInstallDirs)

install(TARGETS varlofeed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/varlofeed.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/varlofeed.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME varlofeed)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# `cpack -G DEB` in a build directory makes varlofeed_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME varlofeed)
set(CPACK_PACKAGE_VENDOR "the varlofeed developers")
# The Maintainer field; a packager sets their own name and address.
set(VARLO_PACKAGE_MAINTAINER "varlofeed developers <varlofeed@example.org>"
    CACHE STRING "Name and address for the Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${VARLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert ESRI shapefiles to SQL for MySQL and MariaDB")
set(CPACK_PACKAGE_DESCRIPTION
    "varlofeed reads a shapefile set (.shp shapes, .shx index, .dbf attribute table,\n"
    "with its .prj and .cpg) and writes SQL text that creates a table and loads\n"
    "every record, the shape as a geometry. With --modern it writes exact\n"
    "geometries with their SRID, UTF-8 texts and typed, nullable columns in\n"
    "multi-row INSERTs inside one transaction, for today's MariaDB and MySQL 8.")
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
