# The permission set, resolved when the executable is built: the services' manifests and
# the application's capabilities become constant grant tables (target lunvar_acl_grants,
# function lunvar::acl::grant_table() in "acl_grants.h"). An unknown permission fails here.
include_guard(GLOBAL)

add_executable(aclgen ${CMAKE_CURRENT_LIST_DIR}/aclgen.cpp)
target_link_libraries(aclgen PRIVATE nlohmann_json::nlohmann_json)

file(GLOB LUNVAR_PERMISSION_MANIFESTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/shell/services/*/permissions.json)
file(GLOB LUNVAR_CAPABILITIES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/config/capabilities/*.json)
set(LUNVAR_ACL_DIR ${PROJECT_BINARY_DIR}/generated/acl)
file(MAKE_DIRECTORY ${LUNVAR_ACL_DIR})

set(_acl_caps)
foreach(cap ${LUNVAR_CAPABILITIES})
  list(APPEND _acl_caps --capability ${cap})
endforeach()

add_custom_command(
  OUTPUT ${LUNVAR_ACL_DIR}/acl_grants.cpp ${LUNVAR_ACL_DIR}/acl_grants.h
  COMMAND aclgen --platform linux --function lunvar::acl::grant_table
          --out ${LUNVAR_ACL_DIR}/acl_grants.cpp --header ${LUNVAR_ACL_DIR}/acl_grants.h
          ${_acl_caps} ${LUNVAR_PERMISSION_MANIFESTS}
  DEPENDS aclgen ${LUNVAR_PERMISSION_MANIFESTS} ${LUNVAR_CAPABILITIES}
  COMMENT "Resolving the permission set"
  VERBATIM)

add_library(lunvar_acl_grants STATIC ${LUNVAR_ACL_DIR}/acl_grants.cpp)
target_include_directories(lunvar_acl_grants PUBLIC ${LUNVAR_ACL_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(lunvar_acl_grants PUBLIC shell_acl)
