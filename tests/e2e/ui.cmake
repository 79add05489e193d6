# The built interface in the program's own window, under a virtual display. The test
# assembles the program from the program's own sources and libraries (all but its main),
# so it follows the program as it grows. It moves the display's one pointer, so it runs alone.
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()
find_package(X11 REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
lunvar_program_executable(ui_window_e2e ${CMAKE_CURRENT_LIST_DIR}/ui_window_test.cpp
  X11::X11 X11::Xtst GTest::gtest GTest::gtest_main)
gtest_discover_tests(ui_window_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
# Its own main: the runs of the program it starts again as phases are no tests of their own.
lunvar_program_executable(ui_file_table_e2e ${CMAKE_CURRENT_LIST_DIR}/ui_file_table_test.cpp
  X11::X11 X11::Xtst GTest::gtest)
gtest_discover_tests(ui_file_table_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)

find_program(NODE_EXECUTABLE node REQUIRED)
lunvar_program_executable(program_double_e2e ${CMAKE_CURRENT_LIST_DIR}/program_double_test.cpp
  X11::X11 X11::Xtst GTest::gtest GTest::gtest_main)
target_compile_definitions(program_double_e2e PRIVATE NODE_EXECUTABLE="${NODE_EXECUTABLE}"
  SERVICE_DOUBLE_MAIN="${PROJECT_SOURCE_DIR}/tests/service-double/main.mjs" LUNVAR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(program_double_e2e PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)

# A window test that moves the pointer and starts the double at the build's own service
# address: it runs alone, and never beside another test that listens there.
function(lunvar_double_window_test name source)
  lunvar_program_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source} X11::X11 X11::Xtst GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE NODE_EXECUTABLE="${NODE_EXECUTABLE}"
    SERVICE_DOUBLE_MAIN="${PROJECT_SOURCE_DIR}/tests/service-double/main.mjs"
    LUNVAR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} PROPERTIES LABELS e2e RUN_SERIAL TRUE RESOURCE_LOCK service_double_port
    DISCOVERY_TIMEOUT 60)
endfunction()

lunvar_double_window_test(ui_workspace_e2e ui_workspace_test.cpp)
# Types keys as well.
lunvar_double_window_test(ui_review_keys_e2e ui_review_keys_test.cpp)
lunvar_double_window_test(ui_capture_e2e ui_capture_test.cpp)
# The release notes' framed page tries to move the window, by script and by a clicked link.
lunvar_double_window_test(ui_whats_new_e2e ui_whats_new_test.cpp)
# At the smallest window: the capture hint, the settings dialog, the rail, the shortcuts.
lunvar_double_window_test(ui_small_window_e2e ui_small_window_test.cpp)
# 1,500 drawings in one drop, without the service: listed in order, keys at once on the right rows.
lunvar_double_window_test(ui_large_drop_e2e ui_large_drop_test.cpp)
target_link_libraries(ui_large_drop_e2e PRIVATE PkgConfig::SQLITE3)

# The whole road: drop, process, review, rename, export and restart, against the double.
lunvar_double_window_test(road_e2e road_test.cpp)
# Its last leg installs a signed update, as the updater's own end-to-end test does.
if(TARGET lunvar_next)
  target_compile_definitions(road_e2e PRIVATE
    UPDATE_TEST="bash ${PROJECT_SOURCE_DIR}/tests/e2e/lunvar_update_test.sh $<TARGET_FILE:lunvar> $<TARGET_FILE:lunvar_next> ${LUNVAR_NEXT_VERSION} ${PROJECT_BINARY_DIR}/release-key/lunvar.key ${UPDATE_ENDPOINT}")
  add_dependencies(road_e2e lunvar lunvar_next)
endif()

# Figures of the first drop in the program's window (run by hand: see the head of its source).
lunvar_program_executable(lunvar_first_drop_bench ${PROJECT_SOURCE_DIR}/tests/bench/first_drop_bench.cpp
  X11::X11 X11::Xtst GTest::gtest)
target_compile_definitions(lunvar_first_drop_bench PRIVATE NODE_EXECUTABLE="${NODE_EXECUTABLE}"
  SERVICE_DOUBLE_MAIN="${PROJECT_SOURCE_DIR}/tests/service-double/main.mjs")
