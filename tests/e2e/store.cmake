# The interface's local store in the program's own window, over the program's real SQL
# service: a small page built from the interface's store sources, embedded like the
# interface, served by the program assembled from its own sources (all but its main).
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()

set(_store_ui ${PROJECT_SOURCE_DIR}/ui)
set(_store_fixture ${CMAKE_CURRENT_LIST_DIR}/fixtures/store)
set(_store_page ${CMAKE_CURRENT_BINARY_DIR}/store_fixture_page)
file(GLOB_RECURSE _store_page_sources CONFIGURE_DEPENDS
  ${_store_ui}/store/*.ts ${_store_ui}/foundation/*.ts ${_store_ui}/bench/storePage.ts)
list(FILTER _store_page_sources EXCLUDE REGEX "\\.test\\.ts$")

# esbuild comes with the interface's packages; one bundle, the bindings inlined.
add_custom_command(
  OUTPUT ${_store_page}/store_page.js ${_store_page}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_store_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${_store_fixture}/index.html ${_store_page}/index.html
  COMMAND ${_store_ui}/node_modules/.bin/esbuild ${_store_fixture}/store_page.ts
    --bundle --format=esm --target=es2022 --log-level=warning
    --outfile=${_store_page}/store_page.js
    "--define:__APP_VERSION__=\"0.0.0\""
    "--define:__OBJECT_STORE_DOMAIN__=\"${OBJECT_STORE_DOMAIN}\""
    "--define:__SERVICE_API_BASE_URL__=\"${SERVICE_API_BASE_URL}\""
    "--define:__SERVICE_WEB_DOMAIN__=\"${SERVICE_WEB_DOMAIN}\""
  WORKING_DIRECTORY ${_store_ui}
  DEPENDS ${_store_fixture}/store_page.ts ${_store_fixture}/index.html ${_store_page_sources}
  COMMENT "Bundling the store test page"
  VERBATIM)
shell_embed_asset_folder(store_fixture_assets DIR ${_store_page} DEPENDS ${_store_page}/store_page.js)

include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
lunvar_program_executable(store_e2e_app ${CMAKE_CURRENT_LIST_DIR}/store_app.cpp store_fixture_assets)
target_compile_definitions(store_e2e_app PRIVATE PROBE_PAGE_ASSETS_HEADER="store_fixture_assets.h"
  PROBE_PAGE_ASSETS=store_fixture_assets)

add_executable(store_e2e ${CMAKE_CURRENT_LIST_DIR}/store_e2e_test.cpp)
target_link_libraries(store_e2e PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(store_e2e PRIVATE STORE_E2E_APP="$<TARGET_FILE:store_e2e_app>")
add_dependencies(store_e2e store_e2e_app)
# Its window shares the display with the tests that move the pointer.
gtest_discover_tests(store_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 180 DISCOVERY_TIMEOUT 60)
