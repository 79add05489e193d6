# The built interface in the program's own window, under a virtual display. It moves the
# display's one pointer, so it runs alone.
if(NOT LUNVAR_TESTS)
  return()
endif()
find_package(X11 REQUIRED)
add_executable(ui_window_e2e ${CMAKE_CURRENT_LIST_DIR}/ui_window_test.cpp ${PROJECT_SOURCE_DIR}/host/services.cpp)
target_include_directories(ui_window_e2e PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(ui_window_e2e PRIVATE lunvar_host lunvar_context shell_gtk shell_services
  X11::X11 X11::Xtst GTest::gtest GTest::gtest_main)
gtest_discover_tests(ui_window_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
