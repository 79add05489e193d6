# The shell's services in a real web view, under a virtual display. It moves the pointer,
# so it runs alone.
find_package(X11 REQUIRED)
if(LUNVAR_TESTS)
  add_executable(services_e2e ${CMAKE_CURRENT_LIST_DIR}/services_e2e_test.cpp)
  target_include_directories(services_e2e PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(services_e2e PRIVATE shell_services shell_gtk lunvar_acl_grants X11::X11 X11::Xtst
    GTest::gtest GTest::gtest_main)
  target_compile_definitions(services_e2e PRIVATE SERVICES_PAGE_JS="${CMAKE_CURRENT_LIST_DIR}/services_page.js")
  gtest_discover_tests(services_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
endif()
include(${PROJECT_SOURCE_DIR}/bench/bridge.cmake)
