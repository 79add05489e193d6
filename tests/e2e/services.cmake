# The shell's services in a real web view, under a virtual display.
find_package(X11 REQUIRED)
lunvar_add_test(services_e2e LABEL e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/services_e2e_test.cpp
  LIBS shell_services shell_gtk lunvar_acl_grants X11::X11 X11::Xtst)
if(TARGET services_e2e)
  target_compile_definitions(services_e2e PRIVATE SERVICES_PAGE_JS="${CMAKE_CURRENT_LIST_DIR}/services_page.js")
endif()
include(${PROJECT_SOURCE_DIR}/bench/bridge.cmake)
