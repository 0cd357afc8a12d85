# The screens' readers of outside text: the invocation link and the sign-up service's answer.
find_package(Qt6 REQUIRED COMPONENTS Gui Qml Quick Multimedia)
parlivo_add_fuzzer(fuzz_ui_invocation SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/fuzz_invocation.cpp LIBS parlivo_ui)
