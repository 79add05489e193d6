# The bridge benchmark (not a test): run it under a display and read the figures it prints.
find_package(X11 REQUIRED)
add_executable(bridge_bench ${CMAKE_CURRENT_LIST_DIR}/bridge_bench.cpp)
target_include_directories(bridge_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/e2e)
target_link_libraries(bridge_bench PRIVATE shell_services shell_gtk lunvar_acl_grants)
target_compile_definitions(bridge_bench PRIVATE BRIDGE_BENCH_JS="${CMAKE_CURRENT_LIST_DIR}/bridge_bench.js")
set_target_properties(bridge_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

# A built page of the interface in the program's kind of window (ui/bench/rotateBrowser.mjs).
add_executable(page_bench ${CMAKE_CURRENT_LIST_DIR}/page_bench.cpp)
target_include_directories(page_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/e2e)
target_link_libraries(page_bench PRIVATE shell_services shell_gtk lunvar_acl_grants)
set_target_properties(page_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
