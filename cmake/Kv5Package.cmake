# Install rules and the Debian package (CPack's DEB generator): the programs, the client
# library with its headers and CMake package, the systemd user units, the desktop entry and
# the man pages. `scripts/package.sh` builds the package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KV5_INSTALLED_MANAGER "${CMAKE_INSTALL_FULL_BINDIR}/KV5ManagerPlus")
set(KV5_RES "${PROJECT_SOURCE_DIR}/res")
configure_file(${KV5_RES}/systemd/kv5manager.service.in
               ${PROJECT_BINARY_DIR}/res/kv5manager.service @ONLY)
configure_file(${KV5_RES}/desktop/kv5managerplus.desktop.in
               ${PROJECT_BINARY_DIR}/res/kv5managerplus.desktop @ONLY)

# The class ids are read from the member table's header, where the manager's own
# registration takes them from, so the two can never disagree.
file(READ ${PROJECT_SOURCE_DIR}/server/member_table.h KV5_MEMBER_TABLE_H)
foreach(id kKorvel5 kApplication kTypeLibrary kAppId)
  string(REGEX MATCH "${id} = \"([^\"]+)\"" unused "${KV5_MEMBER_TABLE_H}")
  set(KV5_CLASS_ID_${id} "${CMAKE_MATCH_1}")
endforeach()
set(KV5_KORVEL5_CLASS_ID ${KV5_CLASS_ID_kKorvel5})
set(KV5_APPLICATION_CLASS_ID ${KV5_CLASS_ID_kApplication})
set(KV5_TYPE_LIBRARY_ID ${KV5_CLASS_ID_kTypeLibrary})
set(KV5_APP_ID ${KV5_CLASS_ID_kAppId})
configure_file(${KV5_RES}/registration/classes.ini.in ${PROJECT_BINARY_DIR}/res/classes.ini @ONLY)

set(KV5_PROGRAMS KV5ManagerPlus kv5ctl korvel-sim)
if(TARGET KV5ManTester)
  list(APPEND KV5_PROGRAMS KV5ManTester)
endif()
install(TARGETS ${KV5_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The client library is static, with the member table folded in, so that a program links
# kv5::client alone and does not depend on this package at run time.
#
# The same package is written twice: installed (lib/cmake/kv5client) and, for a program
# built against this build tree without installing, in <build>/kv5client, whose targets
# file names the build tree's library and include folders (kv5client_DIR=<build>/kv5client).
set(KV5_CLIENT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kv5client)
set(KV5_CLIENT_PACKAGE_DIR ${PROJECT_BINARY_DIR}/kv5client)
# Its own install component, so that the library alone can be installed from a build of
# only what it needs (`cmake --install <build> --component kv5client --prefix ...`).
install(TARGETS kv5client EXPORT kv5clientTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kv5client
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/client/include/kv5
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT kv5client FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/client/generated/kv5/client/korvel5.h
              ${PROJECT_BINARY_DIR}/client/generated/kv5/client/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kv5/client COMPONENT kv5client)
install(EXPORT kv5clientTargets NAMESPACE kv5:: DESTINATION ${KV5_CLIENT_CMAKE_DIR}
        COMPONENT kv5client)
export(EXPORT kv5clientTargets NAMESPACE kv5::
       FILE ${KV5_CLIENT_PACKAGE_DIR}/kv5clientTargets.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kv5clientConfig.cmake.in
               ${KV5_CLIENT_PACKAGE_DIR}/kv5clientConfig.cmake @ONLY)
# A program that asks for 1.1 is given a 1.1.x, never another minor release.
write_basic_package_version_file(${KV5_CLIENT_PACKAGE_DIR}/kv5clientConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${KV5_CLIENT_PACKAGE_DIR}/kv5clientConfig.cmake
              ${KV5_CLIENT_PACKAGE_DIR}/kv5clientConfigVersion.cmake
        DESTINATION ${KV5_CLIENT_CMAKE_DIR} COMPONENT kv5client)

# systemd looks for user units of packages under /usr/lib/systemd/user whatever the libdir.
install(FILES ${KV5_RES}/systemd/kv5manager.socket ${PROJECT_BINARY_DIR}/res/kv5manager.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES ${PROJECT_BINARY_DIR}/res/kv5managerplus.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Found through XDG_DATA_DIRS by clients of users who never registered a manager themselves.
install(FILES ${PROJECT_BINARY_DIR}/res/classes.ini
        DESTINATION "${CMAKE_INSTALL_DATADIR}/Zelmar (JSC)/KV5Manager")
install(FILES ${KV5_RES}/man/KV5ManagerPlus.1 ${KV5_RES}/man/kv5ctl.1 ${KV5_RES}/man/korvel-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv5manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KV5Manager developers <kv5manager@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Device manager for Korvel fiscal cash registers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Device manager for Korvel fiscal cash registers
 KV5ManagerPlus lets point-of-sale and accounting programs drive Korvel fiscal
 cash registers on serial ports over JSON-RPC on a local WebSocket; clients
 built on libkv5client start it on demand. Also korvel-sim, a simulated
 register, and kv5ctl, a command-line console, with the client library and
 its headers.
 .
 The user must be in the dialout group to open serial ports:
 adduser USER dialout, then log in again.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: the platform plugins (the X11
# desktop, and offscreen for a manager without a display) and a font for the windows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core | fonts-freefont-ttf")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
