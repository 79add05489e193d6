# The interface's local store in the program's own window, over the program's real SQL
# service: a small page built from the interface's store sources, embedded like the
# interface, served by the program assembled from its own sources (all but its main).
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
set(_store_ui ${PROJECT_SOURCE_DIR}/ui)
file(GLOB_RECURSE _store_page_sources CONFIGURE_DEPENDS
  ${_store_ui}/store/*.ts ${_store_ui}/foundation/*.ts ${_store_ui}/bench/storePage.ts)
list(FILTER _store_page_sources EXCLUDE REGEX "\\.test\\.ts$")
# esbuild comes with the interface's packages; one bundle, the bindings inlined.
lunvar_test_page(store_fixture_assets ${CMAKE_CURRENT_LIST_DIR}/fixtures/store store_page.ts ${_store_page_sources})
lunvar_program_executable(store_e2e_app ${CMAKE_CURRENT_LIST_DIR}/store_app.cpp store_fixture_assets)
target_compile_definitions(store_e2e_app PRIVATE PROBE_PAGE_ASSETS_HEADER="store_fixture_assets.h"
  PROBE_PAGE_ASSETS=store_fixture_assets)

add_executable(store_e2e ${CMAKE_CURRENT_LIST_DIR}/store_e2e_test.cpp)
target_link_libraries(store_e2e PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(store_e2e PRIVATE STORE_E2E_APP="$<TARGET_FILE:store_e2e_app>")
add_dependencies(store_e2e store_e2e_app)
# Its window shares the display with the tests that move the pointer.
gtest_discover_tests(store_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 180 DISCOVERY_TIMEOUT 60)
