# The .deb for Debian users: the program and its menu entry. Built with
#   cmake --build build --target package      (or: cd build && cpack -G DEB)
install(TARGETS kelvane RUNTIME DESTINATION bin)
install(FILES packaging/kelvane.desktop DESTINATION share/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_CONTACT "Kelvane developers <kelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "기초DB 생성: a delivery shop's zones and detail addresses")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, as Debian names them (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum, fonts-nanum-coding")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvane)
include(CPack)
