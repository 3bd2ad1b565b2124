# Tests of the start-up checks and special modes.
vey_add_test(tst_checks_commandline SOURCES tst_checks_commandline.cpp LABELS app LIBS vey_app)
vey_add_test(tst_checks_groups SOURCES tst_checks_groups.cpp LABELS app LIBS vey_app)
target_compile_definitions(tst_checks_groups PRIVATE VEY_CHECKS_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/checks")
vey_add_test(tst_checks_instance SOURCES tst_checks_instance.cpp LABELS app LIBS vey_app)
vey_add_test(tst_checks_version SOURCES tst_checks_version.cpp CheckServicesStub.h LABELS app DB OWN_CLUSTER LIBS vey_app
             SHARES 2)
vey_add_test(tst_checks_backupage SOURCES tst_checks_backupage.cpp CheckServicesStub.h LABELS app DB LIBS vey_app)
# The ordering module of phase 33: a stand-in module that records who loaded it.
add_library(veyzam_standin MODULE veyzam_standin.cpp)
set_target_properties(veyzam_standin PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
vey_add_test(tst_checks_orderingmodule SOURCES tst_checks_orderingmodule.cpp LABELS app LIBS vey_app)
add_dependencies(tst_checks_orderingmodule veyzam_standin)
target_compile_definitions(tst_checks_orderingmodule PRIVATE VEYZAM_STANDIN="$<TARGET_FILE:veyzam_standin>")
