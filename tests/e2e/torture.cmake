# The file store's rename and export runs in the program's own window over its real file
# and SQL services, killed part-way again and again: a page built from the interface's
# sources, served by the program assembled from its own sources (all but its main).
if(NOT LUNVAR_TESTS OR NOT TARGET lunvar)
  return()
endif()

set(_torture_ui ${PROJECT_SOURCE_DIR}/ui)
set(_torture_fixture ${CMAKE_CURRENT_LIST_DIR}/fixtures/torture)
set(_torture_page ${CMAKE_CURRENT_BINARY_DIR}/torture_fixture_page)
file(GLOB_RECURSE _torture_page_sources CONFIGURE_DEPENDS ${_torture_ui}/foundation/*.ts ${_torture_ui}/naming/*.ts
  ${_torture_ui}/output/*.ts ${_torture_ui}/pipeline/*.ts ${_torture_ui}/service/*.ts ${_torture_ui}/store/*.ts)
list(FILTER _torture_page_sources EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${_torture_page}/torture_page.js ${_torture_page}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_torture_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${_torture_fixture}/index.html ${_torture_page}/index.html
  COMMAND ${_torture_ui}/node_modules/.bin/esbuild ${_torture_fixture}/torture_page.ts
    --bundle --format=esm --target=es2022 --log-level=warning
    --outfile=${_torture_page}/torture_page.js
    "--define:__APP_VERSION__=\"0.0.0\""
    "--define:__OBJECT_STORE_DOMAIN__=\"${OBJECT_STORE_DOMAIN}\""
    "--define:__SERVICE_API_BASE_URL__=\"${SERVICE_API_BASE_URL}\""
    "--define:__SERVICE_WEB_DOMAIN__=\"${SERVICE_WEB_DOMAIN}\""
  WORKING_DIRECTORY ${_torture_ui}
  DEPENDS ${_torture_fixture}/torture_page.ts ${_torture_fixture}/index.html ${_torture_page_sources}
  COMMENT "Bundling the torture test page"
  VERBATIM)
shell_embed_asset_folder(torture_fixture_assets DIR ${_torture_page} DEPENDS ${_torture_page}/torture_page.js)

include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
lunvar_program_executable(torture_e2e_app ${CMAKE_CURRENT_LIST_DIR}/store_app.cpp torture_fixture_assets)
target_compile_definitions(torture_e2e_app PRIVATE PROBE_PAGE_ASSETS_HEADER="torture_fixture_assets.h"
  PROBE_PAGE_ASSETS=torture_fixture_assets)

add_executable(torture_e2e ${CMAKE_CURRENT_LIST_DIR}/torture_e2e_test.cpp)
target_link_libraries(torture_e2e PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(torture_e2e PRIVATE TORTURE_E2E_APP="$<TARGET_FILE:torture_e2e_app>"
  FIXTURE_PDF="${PROJECT_SOURCE_DIR}/tests/fixtures/pdf/A-101.pdf")
add_dependencies(torture_e2e torture_e2e_app)
gtest_discover_tests(torture_e2e PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600 DISCOVERY_TIMEOUT 60)
