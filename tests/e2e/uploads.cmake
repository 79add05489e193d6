# The file store's uploads in the program's own window against the double at the build's own
# service address, killed with six in flight and started again: a page built from the
# interface's sources, served by the program assembled from its own sources (all but its main).
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
set(_uploads_ui ${PROJECT_SOURCE_DIR}/ui)
file(GLOB_RECURSE _uploads_page_sources CONFIGURE_DEPENDS ${_uploads_ui}/foundation/*.ts ${_uploads_ui}/naming/*.ts
  ${_uploads_ui}/output/*.ts ${_uploads_ui}/pipeline/*.ts ${_uploads_ui}/service/*.ts ${_uploads_ui}/store/*.ts)
list(FILTER _uploads_page_sources EXCLUDE REGEX "\\.test\\.ts$")
lunvar_test_page(uploads_fixture_assets ${CMAKE_CURRENT_LIST_DIR}/fixtures/uploads uploads_page.ts
  ${_uploads_page_sources})
lunvar_program_executable(uploads_e2e_app ${CMAKE_CURRENT_LIST_DIR}/store_app.cpp uploads_fixture_assets)
target_compile_definitions(uploads_e2e_app PRIVATE PROBE_PAGE_ASSETS_HEADER="uploads_fixture_assets.h"
  PROBE_PAGE_ASSETS=uploads_fixture_assets)

find_program(NODE_EXECUTABLE node REQUIRED)
add_executable(killed_uploads_e2e ${CMAKE_CURRENT_LIST_DIR}/killed_uploads_e2e_test.cpp)
target_include_directories(killed_uploads_e2e PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(killed_uploads_e2e PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(killed_uploads_e2e PRIVATE UPLOADS_E2E_APP="$<TARGET_FILE:uploads_e2e_app>"
  NODE_EXECUTABLE="${NODE_EXECUTABLE}" SERVICE_DOUBLE_MAIN="${PROJECT_SOURCE_DIR}/tests/service-double/main.mjs"
  FIXTURE_PDF="${PROJECT_SOURCE_DIR}/tests/fixtures/pdf/A-101.pdf")
add_dependencies(killed_uploads_e2e uploads_e2e_app)
gtest_discover_tests(killed_uploads_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE RESOURCE_LOCK service_double_port
  TIMEOUT 300 DISCOVERY_TIMEOUT 60)
