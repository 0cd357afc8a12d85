# Application core: the parameter set and the event bus with its events.
target_sources(parlivo_client PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/enum/ParameterEnum.h
  ${CMAKE_CURRENT_LIST_DIR}/enum/ParameterEnum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/ParametersManager.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/ParametersManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/EventBus.h
  ${CMAKE_CURRENT_LIST_DIR}/control/EventBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/event/AbstractCorvaniEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/AbstractCorvaniEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ApplicationInitializeEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ChatBlockClientEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ChatEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ConnectionEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/DataLoaderEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/EndMeetingEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/MeetMeterEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ParticipantEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/PermissionChangeEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/SetMousePositionServerEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/SetMousePositionServerEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/event/SetVideoDimensionsFromServerEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/SetVideoDimensionsFromServerEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/event/StartDesktopNetStreamVideoEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/control/event/ViewEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/event/CommonEvent.h
)
