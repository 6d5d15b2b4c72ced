# The Debian package of the program (`make package`). Its dependencies come from the libraries the
# program links (dpkg-shlibdeps), so they follow whatever Qt and SQLite the build machine has.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sertavo)
set(CPACK_PACKAGE_VENDOR Vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorlix <support@vorlix.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test serial ports, TCP and UDP connections byte by byte")
# CPack puts the summary first and indents the lines of the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Sertavo is a desktop tool for testing byte-stream connections: a serial port,
a TCP peer or a UDP peer. It sends exactly the bytes you mean (text with ^X
control escapes, optional CR and LF, or hexadecimal bytes), shows what comes
back, switches RTS and DTR, shows CTS, DSR, DCD and RI, and keeps a traffic
log to the millisecond as plain text, hex dump or binary dump.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
