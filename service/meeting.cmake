# The media side of the service: meeting rooms, the phone application, the admin API, the executable,
# and the demo media and configuration made at build time.
target_sources(parlivo_service_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MeetingCalls.h ${CMAKE_CURRENT_LIST_DIR}/MeetingCalls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlvLoop.h ${CMAKE_CURRENT_LIST_DIR}/FlvLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeetingRoom.h ${CMAKE_CURRENT_LIST_DIR}/MeetingRoom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhoneApp.h ${CMAKE_CURRENT_LIST_DIR}/PhoneApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdminApi.h ${CMAKE_CURRENT_LIST_DIR}/AdminApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.h ${CMAKE_CURRENT_LIST_DIR}/Service.cpp
)
# FLV files are read (looped media) and written (what a caller said) with the media library's FLV code.
target_link_libraries(parlivo_service_core PUBLIC parlivo_media)

add_executable(parlivo-service ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(parlivo-service PRIVATE parlivo_service_core)
parlivo_warnings(parlivo-service)

# Demo media, never committed: made here with ffmpeg and espeak-ng in a few seconds.
set(PARLIVO_DEMO_MEDIA_DIR ${CMAKE_CURRENT_BINARY_DIR}/media CACHE INTERNAL "Demo meeting media")
set(parlivo_demo_media
  ${PARLIVO_DEMO_MEDIA_DIR}/screen-flashsv2.flv
  ${PARLIVO_DEMO_MEDIA_DIR}/screen-h264.flv
  ${PARLIVO_DEMO_MEDIA_DIR}/conference-speex.flv)
add_custom_command(OUTPUT ${parlivo_demo_media}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-demo-media ${PARLIVO_DEMO_MEDIA_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-demo-media
  COMMENT "Making the demo meeting media (ffmpeg, espeak-ng)"
  VERBATIM)
# A test CA and certificate for the demo's HTTPS web API and rtmps listener.
set(parlivo_demo_tls ${CMAKE_CURRENT_BINARY_DIR}/tls/ca.pem ${CMAKE_CURRENT_BINARY_DIR}/tls/server.pem
  ${CMAKE_CURRENT_BINARY_DIR}/tls/server.key)
add_custom_command(OUTPUT ${parlivo_demo_tls}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-test-ca ${CMAKE_CURRENT_BINARY_DIR}/tls localhost 127.0.0.1
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-test-ca
  COMMENT "Making the demo test CA"
  VERBATIM)
add_custom_target(parlivo_demo_media ALL DEPENDS ${parlivo_demo_media} ${parlivo_demo_tls})

# The demo configuration, pointing at the media above. Its admin token is made at configure time;
# PARLIVO_ADMIN_TOKEN in the environment overrides it.
string(RANDOM LENGTH 32 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" PARLIVO_DEMO_ADMIN_TOKEN)
configure_file(${CMAKE_CURRENT_LIST_DIR}/demo-config.json.in ${CMAKE_CURRENT_BINARY_DIR}/demo-config.json @ONLY)
