# Helpers shared by every folder of the tree.
#
# zn_library(NAME DIR [DEPS ...] [PRIVATE_DEPS ...])
#   A static library from DIR/*.cpp and DIR/src/*.cpp (new files are picked up on the next build).
#   DEPS are public (headers reach callers), PRIVATE_DEPS stay inside (SDL, GL, Bullet, curl...).
#   The repository root is the include root: #include "engine/core/variant.h".
#
# zn_fuzz_target(NAME SOURCES ... LIBS ... CORPUS dir [SECONDS n])
#   A fuzz target: SOURCES define extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
#   and nothing else (no main). CORPUS is its seed folder, in the source tree or made by the
#   build: a few valid files and every input a past run found a fault with, named after the
#   fault. Label "fuzz".
#   - In the fuzz build (-DZN_FUZZ=ON with clang, made by scripts/fuzz and scripts/test) the
#     target is a libFuzzer program in build-fuzz/fuzz-bin/, and ctest fuzzes it for SECONDS
#     (default 20) from the seeds and the build's own corpus (build-fuzz/fuzz-corpus/NAME);
#     what it finds lands in build-fuzz/fuzz-findings/. `scripts/fuzz NAME SECONDS` runs one
#     target for long and merges the inputs that add coverage into CORPUS.
#   - In the g++ builds the target replays every seed once, so the found faults stay fixed
#     under the sanitizers of build-asan too.
#   Keep one input quick (well under a millisecond where the parser allows): the fuzzer's worth
#   is in the number of executions.
#
# zn_sample_game_file(OUTPUT relative/path ... COMMAND ... DEPENDS ...)
#   A data file generated into the built sample game folder (${ZN_SAMPLE_GAME_DIR}).
#
# zn_bench(NAME SOURCES ... LIBS ...)
#   A benchmark program under bench/, run by scripts/bench NAME.

set(ZN_SAMPLE_GAME_DIR ${CMAKE_BINARY_DIR}/sample-game)
# libFuzzer options shared by ctest and scripts/fuzz: one input may take 25 s and 512 MB at most
# (more is a hang or a huge allocation, and a finding), and a run ends with its statistics.
set(ZN_FUZZ_OPTIONS -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1)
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
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "zn_fuzz_target(${name}): CORPUS must name a folder of seed files")
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zn_keep_libraries_loaded)
  if(ZN_FUZZ)
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    set(findings ${CMAKE_BINARY_DIR}/fuzz-findings)
    file(MAKE_DIRECTORY ${work} ${findings})
    # scripts/fuzz finds the seed folder of a target here.
    string(JOIN " " options ${ZN_FUZZ_OPTIONS})
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets/${name} "${ARG_CORPUS}\n${options}\n")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
    add_test(NAME ${name}
             COMMAND ${name} ${ZN_FUZZ_OPTIONS} -max_total_time=${ARG_SECONDS}
                     -artifact_prefix=${findings}/${name}- ${work} ${ARG_CORPUS})
    math(EXPR timeout "${ARG_SECONDS} + 120")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout}
                         ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  else()
    target_link_libraries(${name} PRIVATE zn_fuzz_replay)
    add_test(NAME ${name} COMMAND ${name} ${ARG_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120
                         ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  endif()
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
  if(ZN_FUZZ)
    add_custom_target(sample_game DEPENDS ${stamp})
  else()
    add_custom_target(sample_game ALL DEPENDS ${stamp})
  endif()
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
