# Support: records and value sets, logging with caller names, the abstract-class guard with its
# exceptions, the presentation-model base and the local settings store.
target_sources(parlivo_client PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/enum/StreamStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/enum/Connection.h
  ${CMAKE_CURRENT_LIST_DIR}/enum/Size.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/MeetingMode.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/Participant.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/Participant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/Question.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/Question.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/ChatMessage.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/ChatMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/MeetingHost.h
  ${CMAKE_CURRENT_LIST_DIR}/model/domain/MeetingHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/AbstractPresentationModel.h
  ${CMAKE_CURRENT_LIST_DIR}/model/presentation/AbstractPresentationModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/TextForm.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/TextForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/Debug.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/Debug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/OOPatternHelper.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/OOPatternHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/SharedObjectManager.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/SharedObjectManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/logging/SimpleLogger.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/logging/SimpleLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/Exception.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/Exception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/UnexpectedValueException.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/UnexpectedValueException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/NullArgumentException.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/NullArgumentException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/InstantiatedAbstractException.h
  ${CMAKE_CURRENT_LIST_DIR}/utilities/exceptions/InstantiatedAbstractException.cpp
)
# Caller names in log lines: Debug builds resolve the call stack, which needs the program's functions in
# its dynamic symbol table (-rdynamic on every program that links the client).
target_compile_definitions(parlivo_client PRIVATE $<$<CONFIG:Debug>:PARLIVO_CALL_STACK=1>)
target_link_options(parlivo_client INTERFACE $<$<CONFIG:Debug>:-rdynamic>)
