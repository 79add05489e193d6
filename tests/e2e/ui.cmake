# The built interface in the program's own window, under a virtual display. The test
# assembles the program from the program's own sources and libraries (all but its main),
# so it follows the program as it grows. It moves the display's one pointer, so it runs alone.
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()
find_package(X11 REQUIRED)
get_target_property(_lunvar_dir lunvar SOURCE_DIR)
get_target_property(_lunvar_sources lunvar SOURCES)
get_target_property(_lunvar_libs lunvar LINK_LIBRARIES)
list(FILTER _lunvar_sources EXCLUDE REGEX "(^|/)main\\.cpp$")
list(TRANSFORM _lunvar_sources PREPEND ${_lunvar_dir}/ REGEX "^[^/]")
add_executable(ui_window_e2e ${CMAKE_CURRENT_LIST_DIR}/ui_window_test.cpp ${_lunvar_sources})
target_include_directories(ui_window_e2e PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(ui_window_e2e PRIVATE ${_lunvar_libs} X11::X11 X11::Xtst GTest::gtest GTest::gtest_main)
gtest_discover_tests(ui_window_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
