# The game itself: every subsystem folder builds into one library above the platform.
file(GLOB PELMORA_GAME_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/table/*.cpp ${CMAKE_SOURCE_DIR}/flow/*.cpp ${CMAKE_SOURCE_DIR}/online/*.cpp
  ${CMAKE_SOURCE_DIR}/front/*.cpp ${CMAKE_SOURCE_DIR}/dialogs/*.cpp ${CMAKE_SOURCE_DIR}/services/*.cpp
  ${CMAKE_SOURCE_DIR}/effects/*.cpp)
if(NOT PELMORA_GAME_SOURCES)
  return()
endif()
add_library(pelmora_game STATIC ${PELMORA_GAME_SOURCES})
target_link_libraries(pelmora_game PUBLIC pelmora_options pelmora_engine pelmora_prefs pelmora_speech pelmora_rooms pelmora_gameservices pelmora_ads)
target_compile_definitions(pelmora_game PRIVATE PELMORA_VERSION_NAME="${PELMORA_VERSION_NAME}"
                                                PELMORA_VERSION_CODE=${PELMORA_VERSION_CODE})
