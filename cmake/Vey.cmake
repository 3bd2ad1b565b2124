# vey_unity(TARGET): with VEY_UNITY_BUILD, the target's sources compile a few at a time as one unit, which
# parses the Qt headers once for each batch instead of once for each file.
function(vey_unity target)
  if(VEY_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEY_UNITY_BATCH})
  endif()
endfunction()

# vey_add_library(NAME SOURCES ... [QT Widgets PrintSupport ...] [LIBS ...])
# A static library of one subsystem folder; its users include its headers with the folder's name.
function(vey_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  vey_unity(${name})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vey_test_pch_options(TARGET): what a test program needs to share the tests' precompiled header. The header is
# used only when every definition is the same, so Qt's per-folder test paths are taken away (the tests name
# their data from VEY_SOURCE_DIR instead of QFINDTESTDATA). The tests' own code is compiled without
# optimisation, which it does not need (the code under test is optimised as ever), and the header with it;
# all with threads support, which some programs get from the libraries they use (PC/SC).
function(vey_test_pch_options target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR -O0 -pthread)
endfunction()

# The compiler's own macros (__linux__, __cplusplus, ...) for moc, as the test programs are compiled: written
# at configure time, and only when they differ, so that a new configure runs no moc again.
set(VEY_TEST_MOC_PREDEFS ${CMAKE_BINARY_DIR}/vey_test_moc_predefs.h)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX20_EXTENSION_COMPILE_OPTION} -pthread -w -dM -E -x c++ /dev/null
                OUTPUT_FILE ${VEY_TEST_MOC_PREDEFS}.new RESULT_VARIABLE predefs_rc)
if(NOT predefs_rc EQUAL 0)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not list its predefined macros")
endif()
file(COPY_FILE ${VEY_TEST_MOC_PREDEFS}.new ${VEY_TEST_MOC_PREDEFS} ONLY_IF_DIFFERENT)

# vey_test_moc(TARGET SOURCES...): the meta-object code of a test program's own classes. Each source file
# X.cpp gets its X.moc (empty when the file declares no such class), made by moc from that file alone with
# the program's definitions and the compiler's macros, so that #if/#ifdef choose what the compiler sees: the
# test classes need nothing of the headers they include, and moc reading those through every include folder
# (what AUTOMOC does) cost more than compiling the test itself (check_test_moc holds the two the same). A
# header of the program's own that declares such a class is left to AUTOMOC; the build configures again
# when such a header changes.
function(vey_test_moc target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(undefs "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,INCLUDE,^-[DU]>")
  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(file ${source} NAME)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      set(out ${dir}/${stem}.moc)
      add_custom_command(OUTPUT ${out}
                         COMMAND Qt6::moc --no-notes --include ${VEY_TEST_MOC_PREDEFS} "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>"
                                 ${undefs} ${path} -o ${out}
                         DEPENDS ${path} ${VEY_TEST_MOC_PREDEFS} Qt6::moc
                         COMMENT "moc ${file}" VERBATIM COMMAND_EXPAND_LISTS)
      list(APPEND outputs ${out})
    elseif(source MATCHES "\\.(h|hh|hpp|hxx)$")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      file(READ ${path} text)
      if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
      endif()
    endif()
  endforeach()
  if(outputs)
    set_source_files_properties(${outputs} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    target_sources(${target} PRIVATE ${outputs})
    target_include_directories(${target} PRIVATE ${dir})
  endif()
endfunction()

# vey_add_test(NAME SOURCES ... LABELS ... [LIBS ...] [DB] [OWN_CLUSTER] [FIXTURES ...] [TIMEOUT s] [SHARES n])
# One QtTest program registered with ctest. DB tests need the database templates built first. SHARES: a
# long program runs as n tests of ctest, NAME_1 to NAME_n, side by side, its test functions dealt out by
# their times (tests/support/run_share.sh); TIMEOUT is then each share's. OWN_CLUSTER: each test runs on a
# PostgreSQL cluster of its own (tests/support/own_cluster.sh), for the tests whose checks look at the whole
# cluster: its logins, or roles and databases of fixed names.
function(vey_add_test name)
  cmake_parse_arguments(A "DB;GUI;OWN_CLUSTER" "TIMEOUT;SHARES" "SOURCES;LABELS;LIBS;FIXTURES;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTORCC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  vey_test_moc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets vey_testsupport ${A_LIBS})
  if(VEY_TEST_PCH AND TARGET vey_test_pch)
    vey_test_pch_options(${name})
    target_precompile_headers(${name} REUSE_FROM vey_test_pch)
    # Most programs' moc file holds nothing: loading the header would cost more than it saves.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  vey_link_core(${name})
  set(tests)
  set(runner)
  if(A_OWN_CLUSTER)
    set(runner bash ${CMAKE_SOURCE_DIR}/tests/support/own_cluster.sh $<TARGET_FILE:vey_make_templates> ${CMAKE_SOURCE_DIR}/sql)
  endif()
  if(A_SHARES AND A_SHARES GREATER 1)
    foreach(share RANGE 1 ${A_SHARES})
      add_test(NAME ${name}_${share} COMMAND ${runner} bash ${CMAKE_SOURCE_DIR}/tests/support/run_share.sh $<TARGET_FILE:${name}>
               ${share} ${A_SHARES})
      list(APPEND tests ${name}_${share})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    set(tests ${name})
  endif()
  set(fixtures ${A_FIXTURES})
  if(A_DB)
    list(APPEND fixtures db_templates)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "VEY_TEST_NAME=${name}" ${A_ENV})
  set_tests_properties(${tests} PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${env}")
  if(fixtures)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(A_TIMEOUT)
    set_tests_properties(${tests} PROPERTIES TIMEOUT ${A_TIMEOUT})
  else()
    set_tests_properties(${tests} PROPERTIES TIMEOUT 300)
  endif()
  foreach(test IN LISTS tests)
    vey_test_cost(${test})
  endforeach()
endfunction()

# vey_add_test_frame(NAME SOURCES ... [LIBS ...]): the frame several test programs share (a test case class
# with its moc, support code), compiled once into a static library the programs link, not once in each.
function(vey_add_test_frame name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON LINKER_LANGUAGE CXX)
  target_link_libraries(${name} PUBLIC Qt6::Test Qt6::Widgets vey_testsupport ${A_LIBS})
  if(VEY_TEST_PCH AND TARGET vey_test_pch)
    vey_test_pch_options(${name})
    target_precompile_headers(${name} REUSE_FROM vey_test_pch)
  endif()
endfunction()

# vey_test_cost(TEST): the test's measured time (tests/support/TestCosts.cmake), if it has one, makes ctest
# start it early and holds its time-out at six times that time at least.
function(vey_test_cost test)
  if(NOT DEFINED VEY_TEST_COST_${test})
    return()
  endif()
  set(seconds ${VEY_TEST_COST_${test}})
  set_tests_properties(${test} PROPERTIES COST ${seconds})
  get_test_property(${test} TIMEOUT timeout)
  math(EXPR least "${seconds} * 6")
  if(NOT timeout OR timeout LESS least)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${least})
  endif()
endfunction()

# vey_add_core(NAME LIBS...): one shared library holding every object of the given static libraries.
# What links it finds the subsystems' code there, so the static archives it still names for their headers
# and usage requirements add nothing to its link.
function(vey_add_core name)
  set(archives)
  set(libs)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      list(APPEND archives "$<TARGET_FILE:${lib}>")
      list(APPEND libs ${lib})
    endif()
  endforeach()
  # Written only when missing or different, so that configuring again relinks nothing.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vey_core_empty.cpp
       CONTENT "// The core library's objects come from its archives.\n")
  add_library(${name} SHARED ${CMAKE_BINARY_DIR}/vey_core_empty.cpp)
  # Each archive whole, once; the archives named again below only order the build and bring their own
  # dependencies (Qt, ODBC, ...), adding no object twice.
  target_link_options(${name} PRIVATE "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
  target_link_libraries(${name} PRIVATE ${libs})
  set_property(GLOBAL PROPERTY VEY_CORE_TARGET ${name})
endfunction()

# vey_link_core(TARGET): the target links the shared core before anything else it names.
function(vey_link_core target)
  get_property(core GLOBAL PROPERTY VEY_CORE_TARGET)
  if(NOT core)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  list(REMOVE_ITEM libs ${core})
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${core} ${libs})
endfunction()
