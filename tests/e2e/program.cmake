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
