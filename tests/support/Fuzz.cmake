# libFuzzer targets of the readers of outside data. Each is built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer as part of the build (its objects compiled in parallel with the rest, through
# the compiler cache when there is one), apart from the project's own compiler and flags. Its test then
# only runs it: a fixed number of inputs after its seed corpus (label fuzz), so that it does the same work
# however loaded the machine is. Longer runs bounded by time are registered when VEY_FUZZ_LONG_SECONDS
# is above 0, under the label fuzz_long of their own. Without clang's fuzzer runtime each test says so and
# is skipped.

set(VEY_FUZZ_LONG_SECONDS 0 CACHE STRING "Seconds of each fuzz target's long run (label fuzz_long); 0: none")

find_program(VEY_CLANGXX NAMES clang++)
set(VEY_FUZZ_CAN_BUILD OFF)
if(VEY_CLANGXX)
  set(probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
  execute_process(COMMAND ${VEY_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(probe_rc EQUAL 0)
    set(VEY_FUZZ_CAN_BUILD ON)
  endif()
endif()

set(VEY_FUZZ_RUN ${CMAKE_SOURCE_DIR}/tests/support/run_fuzz.sh)

# vey_add_fuzzer(NAME SOURCES ... [PACKAGES pkg-config modules ...] [DEFINES ...] [SEEDS command ...] RUNS n
#                LABELS ...)
# SOURCES from the top of the tree; SEEDS: a command that fills the seed folder given to it last, once.
function(vey_add_fuzzer name)
  cmake_parse_arguments(A "" "RUNS" "SOURCES;PACKAGES;DEFINES;LABELS;SEEDS" ${ARGN})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  set(binary ${work}/${name})
  if(NOT VEY_FUZZ_CAN_BUILD)
    add_test(NAME ${name} COMMAND bash -c "echo 'fuzz: clang++ or its libFuzzer runtime (libclang-rt-dev) is not installed, skipped'; exit 77")
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS};fuzz" SKIP_RETURN_CODE 77)
    return()
  endif()
  set(cflags)
  set(libs)
  foreach(package IN LISTS A_PACKAGES)
    string(MAKE_C_IDENTIFIER "VEY_FUZZ_PKG_${package}" var)
    pkg_check_modules(${var} REQUIRED ${package})
    list(APPEND cflags ${${var}_CFLAGS})
    list(APPEND libs ${${var}_LDFLAGS})
  endforeach()
  list(REMOVE_DUPLICATES cflags)
  set(launcher)
  if(VEY_CCACHE)
    set(launcher ${VEY_CCACHE})
  endif()
  # Line tables only: a finding's stack names its files and lines, at a fraction of full debug information.
  set(flags -std=c++20 -gline-tables-only -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
            -fno-sanitize=vptr -I${CMAKE_SOURCE_DIR} ${cflags})
  foreach(def IN LISTS A_DEFINES)
    list(APPEND flags "-D${def}")
  endforeach()
  set(objects)
  foreach(source IN LISTS A_SOURCES)
    string(MAKE_C_IDENTIFIER "${source}" stem)
    set(object ${work}/obj/${stem}.o)
    add_custom_command(OUTPUT ${object}
                       COMMAND ${launcher} ${VEY_CLANGXX} ${flags} -MD -MF ${object}.d -c ${CMAKE_SOURCE_DIR}/${source} -o ${object}
                       DEPENDS ${CMAKE_SOURCE_DIR}/${source}
                       DEPFILE ${object}.d
                       COMMENT "Building fuzz object ${source} (${name})"
                       VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${binary}
                     COMMAND ${VEY_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${libs} -o ${binary}
                     DEPENDS ${objects}
                     COMMENT "Linking fuzz target ${name}"
                     VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${binary})

  set(seeds ${A_SEEDS})
  add_test(NAME ${name} COMMAND bash ${VEY_FUZZ_RUN} ${binary} ${work} runs ${A_RUNS} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS};fuzz" SKIP_RETURN_CODE 77 TIMEOUT 300)
  if(VEY_FUZZ_LONG_SECONDS GREATER 0)
    math(EXPR timeout "${VEY_FUZZ_LONG_SECONDS} * 3 + 120")
    add_test(NAME ${name}_long COMMAND bash ${VEY_FUZZ_RUN} ${binary} ${work} seconds ${VEY_FUZZ_LONG_SECONDS} ${seeds})
    set_tests_properties(${name}_long PROPERTIES LABELS "fuzz_long" SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
  endif()
endfunction()
