# Helpers shared by every folder of the tree.
#
# zn_library(NAME DIR [DEPS ...] [PRIVATE_DEPS ...])
#   A static library from DIR/*.cpp and DIR/src/*.cpp (new files are picked up on the next build).
#   DEPS are public (headers reach callers), PRIVATE_DEPS stay inside (SDL, GL, Bullet, curl...).
#   The repository root is the include root: #include "engine/core/variant.h".
#
# zn_fuzz_target(NAME SOURCES ... LIBS ... CORPUS dir [SECONDS n])
#   A fuzz target defining LLVMFuzzerTestOneInput, linked with our mutating driver and run by
#   ctest for a bounded time from the seed files in CORPUS (label "fuzz").
#
# zn_sample_game_file(OUTPUT relative/path ... COMMAND ... DEPENDS ...)
#   A data file generated into the built sample game folder (${ZN_SAMPLE_GAME_DIR}).
#
# zn_bench(NAME SOURCES ... LIBS ...)
#   A benchmark program under bench/, run by scripts/bench NAME.

set(ZN_SAMPLE_GAME_DIR ${CMAKE_BINARY_DIR}/sample-game)
set(ZN_EMPTY_DIR ${CMAKE_BINARY_DIR}/zn-empty)

function(zn_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/src/*.cpp)
  if(NOT sources)
    # A folder whose code has not been written yet still links like the others.
    set(empty ${ZN_EMPTY_DIR}/${name}.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${name} has no sources yet\n")
    endif()
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZN_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ZN_LIBRARY_DIR_${name} ${dir})
endfunction()

function(zn_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  if(NOT ZN_SANITIZE)
    # The plain build only proves the target still builds and takes its seeds.
    set(ARG_SECONDS 2)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zn_fuzz_driver)
  add_test(NAME ${name} COMMAND ${name} ${ARG_CORPUS} ${ARG_SECONDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

function(zn_sample_game_file)
  cmake_parse_arguments(ARG "" "" "OUTPUT;COMMAND;DEPENDS" ${ARGN})
  set(outputs)
  foreach(o ${ARG_OUTPUT})
    list(APPEND outputs ${ZN_SAMPLE_GAME_DIR}/${o})
  endforeach()
  add_custom_command(OUTPUT ${outputs} COMMAND ${ARG_COMMAND} DEPENDS ${ARG_DEPENDS}
                     WORKING_DIRECTORY ${ZN_SAMPLE_GAME_DIR} VERBATIM)
  # Custom command outputs are only known in their own folder: a target here carries them.
  list(GET ARG_OUTPUT 0 first)
  string(MAKE_C_IDENTIFIER "sample_game_${first}" target)
  add_custom_target(${target} DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY ZN_SAMPLE_GAME_TARGETS ${target})
endfunction()

function(zn_finish_sample_game)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sample-game/*)
  set(stamp ${CMAKE_BINARY_DIR}/sample-game.copied)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZN_SAMPLE_GAME_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/sample-game ${ZN_SAMPLE_GAME_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} VERBATIM)
  add_custom_target(sample_game ALL DEPENDS ${stamp})
  get_property(targets GLOBAL PROPERTY ZN_SAMPLE_GAME_TARGETS)
  if(targets)
    add_dependencies(sample_game ${targets})
  endif()
endfunction()

function(zn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
  set_target_properties(bench_${name} PROPERTIES OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endfunction()
