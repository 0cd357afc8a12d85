target_sources(parlivo_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeviceInfo.h ${CMAKE_CURRENT_LIST_DIR}/DeviceInfo.cpp)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(parlivo_platform PUBLIC Qt6::Gui)
