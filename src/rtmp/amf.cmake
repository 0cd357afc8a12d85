# Byte cursors, AMF values and the AMF0 / AMF3 codecs.
target_sources(parlivo_rtmp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Result.h
  ${CMAKE_CURRENT_LIST_DIR}/ByteReader.h ${CMAKE_CURRENT_LIST_DIR}/ByteReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ByteWriter.h ${CMAKE_CURRENT_LIST_DIR}/ByteWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmfValue.h ${CMAKE_CURRENT_LIST_DIR}/AmfValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmfDecodeState_p.h
  ${CMAKE_CURRENT_LIST_DIR}/Amf0.h ${CMAKE_CURRENT_LIST_DIR}/Amf0.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Amf3.h ${CMAKE_CURRENT_LIST_DIR}/Amf3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmfCommand.h ${CMAKE_CURRENT_LIST_DIR}/AmfCommand.cpp
)
