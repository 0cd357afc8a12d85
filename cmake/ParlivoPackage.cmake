# The Debian package of the attendee client (scripts/package builds it): the program, its desktop entry
# and its icon. Its dependencies are worked out from the program's libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlivo-mobile)
set(CPACK_PACKAGE_VENDOR "Parlivo")
set(CPACK_PACKAGE_CONTACT "Parlivo Mobile developers <mobile@parlivo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Attendee client of Parlivo web meetings")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL client)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};client;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# staged through DESTDIR, so that the install step knows it is packing and leaves the system caches alone
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# the release build keeps debug info for profiling; the package a user installs does not need it
set(CPACK_STRIP_FILES ON)
# Qt Multimedia's audio and video backends are plugins inside libqt6multimedia6, which the program links,
# so dpkg-shlibdeps already names them
# QML modules the screens import at run time are not libraries dpkg-shlibdeps can see
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window, xdg-utils")
include(CPack)
