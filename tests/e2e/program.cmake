# A test executable made of `main_source` and the program's own sources and libraries (all
# but its main), so the test follows the program as it grows. Extra arguments are further
# libraries to link.
include_guard(GLOBAL)

function(lunvar_program_executable target main_source)
  get_target_property(_dir lunvar SOURCE_DIR)
  get_target_property(_sources lunvar SOURCES)
  get_target_property(_libs lunvar LINK_LIBRARIES)
  list(FILTER _sources EXCLUDE REGEX "(^|/)main\\.cpp$")
  list(TRANSFORM _sources PREPEND ${_dir}/ REGEX "^[^/]")
  add_executable(${target} ${main_source} ${_sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${_libs} ${ARGN})
endfunction()

# A test page built from `entry` (a .ts file beside an index.html in `fixture_dir`) with the
# interface's sources bundled in by esbuild, embedded as the asset folder `target`. Further
# arguments are the sources it depends on.
function(lunvar_test_page target fixture_dir entry)
  set(_ui ${PROJECT_SOURCE_DIR}/ui)
  set(_page ${CMAKE_CURRENT_BINARY_DIR}/${target}_page)
  get_filename_component(_name ${entry} NAME_WE)
  add_custom_command(
    OUTPUT ${_page}/${_name}.js ${_page}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${fixture_dir}/index.html ${_page}/index.html
    COMMAND ${_ui}/node_modules/.bin/esbuild ${fixture_dir}/${entry}
      --bundle --format=esm --target=es2022 --log-level=warning
      --outfile=${_page}/${_name}.js
      "--define:__APP_VERSION__=\"0.0.0\""
      "--define:__OBJECT_STORE_DOMAIN__=\"${OBJECT_STORE_DOMAIN}\""
      "--define:__SERVICE_API_BASE_URL__=\"${SERVICE_API_BASE_URL}\""
      "--define:__SERVICE_WEB_DOMAIN__=\"${SERVICE_WEB_DOMAIN}\""
    WORKING_DIRECTORY ${_ui}
    DEPENDS ${fixture_dir}/${entry} ${fixture_dir}/index.html ${ARGN}
    COMMENT "Bundling the ${_name} test page"
    VERBATIM)
  shell_embed_asset_folder(${target} DIR ${_page} DEPENDS ${_page}/${_name}.js)
endfunction()
