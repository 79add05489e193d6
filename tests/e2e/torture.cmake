# The file store's rename and export runs in the program's own window over its real file
# and SQL services, killed part-way again and again: a page built from the interface's
# sources, served by the program assembled from its own sources (all but its main).
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
set(_torture_ui ${PROJECT_SOURCE_DIR}/ui)
file(GLOB_RECURSE _torture_page_sources CONFIGURE_DEPENDS ${_torture_ui}/foundation/*.ts ${_torture_ui}/naming/*.ts
  ${_torture_ui}/output/*.ts ${_torture_ui}/pipeline/*.ts ${_torture_ui}/service/*.ts ${_torture_ui}/store/*.ts)
list(FILTER _torture_page_sources EXCLUDE REGEX "\\.test\\.ts$")
lunvar_test_page(torture_fixture_assets ${CMAKE_CURRENT_LIST_DIR}/fixtures/torture torture_page.ts
  ${_torture_page_sources})
lunvar_program_executable(torture_e2e_app ${CMAKE_CURRENT_LIST_DIR}/store_app.cpp torture_fixture_assets)
target_compile_definitions(torture_e2e_app PRIVATE PROBE_PAGE_ASSETS_HEADER="torture_fixture_assets.h"
  PROBE_PAGE_ASSETS=torture_fixture_assets)

add_executable(torture_e2e ${CMAKE_CURRENT_LIST_DIR}/torture_e2e_test.cpp)
target_link_libraries(torture_e2e PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(torture_e2e PRIVATE TORTURE_E2E_APP="$<TARGET_FILE:torture_e2e_app>"
  FIXTURE_PDF="${PROJECT_SOURCE_DIR}/tests/fixtures/pdf/A-101.pdf")
add_dependencies(torture_e2e torture_e2e_app)
gtest_discover_tests(torture_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600 DISCOVERY_TIMEOUT 60)
