# Debian packages: `cmake --build build --target package` makes pelmora (the game and the
# simulator) and pelmora-server (the server, its service unit and its user).
include(GNUInstallDirs)

# The documents every package carries.
foreach(component game server)
  if(component STREQUAL game)
    set(pkg pelmora)
  else()
    set(pkg pelmora-server)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/${pkg}/copyright COPYONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz
                     COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(${pkg}_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${pkg}/copyright ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${component})
endforeach()

# The server as a service: its unit, its options in /etc/pelmora, and the scripts that enable it.
if(TARGET pelmora-server)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/pelmora-server.service DESTINATION /lib/systemd/system COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/server.conf DESTINATION /etc/pelmora COMPONENT server)
endif()
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/server-scripts/postinst ${CMAKE_SOURCE_DIR}/packaging/server-scripts/prerm
    ${CMAKE_SOURCE_DIR}/packaging/server-scripts/postrm ${CMAKE_SOURCE_DIR}/packaging/server-scripts/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "Krelvo")
set(CPACK_PACKAGE_CONTACT "Pelmora developers <pelmora@krelvo.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://krelvo.com/pelmora")
set(CPACK_DEBIAN_GAME_PACKAGE_NAME pelmora)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME pelmora-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-nanum, espeak-ng-data")
set(CPACK_DEBIAN_GAME_DESCRIPTION "two-player Go-Stop with the Korean flower cards
Pelmora is Go-Stop for two, played with the Korean flower cards (hwatu):
against the computer, or against another person through a room server.
It speaks its prompts, keeps game points and statistics, and has
leaderboards and achievements. The package also holds pelmora-sim, which
plays whole games headless.

펠모라는 화투로 즐기는 2인 고스톱입니다. 컴퓨터와, 또는 방 서버를 통해
다른 사람과 대전합니다.")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "room server for the Pelmora Go-Stop game
pelmora-server is the room service of Pelmora's online play: matchmaking by
level, rooms of two, and the relay of the table's moves between players.
It runs as a systemd service.

pelmora-server는 펠모라 온라인 대전의 방 서버입니다: 실력별 매칭,
2인 방, 두 플레이어 사이의 수 전달.")
include(CPack)
cpack_add_component(game DISPLAY_NAME "Pelmora")
cpack_add_component(server DISPLAY_NAME "Pelmora server")
