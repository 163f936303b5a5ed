# The .deb for Debian users: the program, its menu entry and icon, and the
# copyright file. Built with
#   cmake --build build --target package      (or: cd build && cpack -G DEB)
# The icon is drawn by packaging/make_icon.sh.
install(TARGETS kelvane RUNTIME DESTINATION bin)
install(FILES packaging/kelvane.desktop DESTINATION share/applications)
install(FILES packaging/kelvane-256.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME kelvane.png)
install(FILES packaging/kelvane-48.png DESTINATION share/icons/hicolor/48x48/apps
        RENAME kelvane.png)
install(FILES packaging/copyright DESTINATION share/doc/kelvane)
# The licences of the libraries, which the program's 정보 box points to.
install(DIRECTORY packaging/licenses/ DESTINATION share/doc/kelvane/licenses)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_CONTACT "Kelvane developers <kelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "기초DB 생성: a delivery shop's zones and detail addresses")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Every text of the window is Korean: without a Korean font it shows boxes.
# The libraries the program links are added to these, as Debian names them
# (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The window's own fonts: Nanum Gothic, and Nanum Gothic Coding for the grids.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum, fonts-nanum-coding")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvane)
include(CPack)
