# The Debian package: `cpack -G DEB` in a build folder writes
# vardello_<version>_<arch>.deb there, holding what `cmake --install` puts
# under /usr, with its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardello)
set(CPACK_PACKAGE_VENDOR "The Vardello developers")
set(CPACK_PACKAGE_CONTACT "The Vardello developers <developers@vardello.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for a game server's roster of connected players")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vardello reads the roster file that an online game server writes as XML
and shows the server's name, owner, player limit and player count, and one
row per connected player with name, level, zone, map and honor, marked with
pictures of the player's race and class.
.
vardello-dump prints the same load as text or JSON. Both only read: they
write no file and open no network connection.")

include(CPack)
