# Debian packages, built by scripts/package: hrrmph (the door, its screens, manual page and
# example node) and tessera-dev (the door author's kit), one .deb for each component.
set(CPACK_GENERATOR DEB)
# The packages' folders and files are the same whatever the builder's umask: a folder that anyone
# may write would let any user replace the screens or the CMake package after install.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_NAME hrrmph)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessera maintainers <tessera@example.org>")
# A Debian revision of its own, so the packaging's changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME hrrmph)
set(CPACK_DEBIAN_DOOR_PACKAGE_SHLIBDEPS ON)
# The first line of each description is the package's summary.
set(CPACK_DEBIAN_DOOR_DESCRIPTION "Harrumph, a complaint department door for BBS callers
A door that a bulletin-board host starts for one caller: it reads the host's
drop file, shows its screens to the caller and the sysop's console, and writes
the caller's time back. Callers on serial lines, telnet and SSH, UTF-8 and
CP437.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME tessera-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The libraries are static; what they need at link time is the curses development files.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libncurses-dev, libfmt-dev, pkgconf | pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Tessera, a framework for BBS doors: the door author's kit
Static libraries, headers, a CMake package (find_package(Tessera)) and a
pkg-config file (tessera) for building doors on the Tessera framework.")

# What Debian asks of every package: the copyright and the packaging's changelog in
# /usr/share/doc/<package>/, the changelog compressed as policy says.
set(TESSERA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
tessera_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${TESSERA_CHANGELOG_GZ})
foreach(component_package IN ITEMS "door;hrrmph" "dev;tessera-dev")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES packaging/copyright ${TESSERA_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES packaging/hrrmph.lintian-overrides RENAME hrrmph
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT door)
# The example doors, as a door author copies them out and builds them against the kit.
foreach(example oneliners booth teleconference)
  install(FILES examples/${example}/CMakeLists.txt examples/${example}/${example}.cpp
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessera-dev/examples/${example} COMPONENT dev)
endforeach()
include(CPack)
