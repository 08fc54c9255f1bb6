# The Debian package: `cpack -G DEB` in a build folder writes
# vardello_<version>-<revision>_<arch>.deb there, holding what `cmake --install` puts
# under /usr, with its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardello)
set(CPACK_PACKAGE_VENDOR "The Vardello developers")
set(CPACK_PACKAGE_CONTACT "The Vardello developers <developers@vardello.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for a game server's roster of connected players")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision of this version: a package with one is not a
# native one, and carries its history as changelog.Debian.gz (packaging/).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(VARDELLO_WINDOW)
  # Qt's Wayland platform plugin is a package of its own; without it a Wayland
  # session that runs no X server has nothing the window can open on.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vardello reads the roster that an online game server writes as XML, from
a file or from an http or https address, and shows the server's name, owner,
player limit and player count, and one row per connected player with name,
level, zone, map and honor, marked with pictures of the player's race and
class. It can follow the roster as the server rewrites it and tell the
desktop when chosen players come or go.
.
vardello-dump prints the same load as text or JSON. Both write no file
unless asked to, and open a network connection only to fetch an address
they were given.")

# One package of every component but the plain LICENSE (packaging/).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified)

include(CPack)
