# The administration and maintenance commands, notices, help, the ISO 2709 import and the acquisitions
# printout.
vey_add_test(tst_admin_maintenance SOURCES tst_admin_maintenance.cpp LABELS app DB LIBS vey_app TIMEOUT 300 SHARES 2)
vey_add_test(tst_admin_notices SOURCES tst_admin_notices.cpp LocalHttpServer.h LABELS app LIBS vey_app Qt6::Network TIMEOUT 180)
vey_add_test(tst_admin_printout SOURCES tst_admin_printout.cpp LABELS app DB LIBS vey_app)
vey_add_test(tst_admin_iso2709 SOURCES tst_admin_iso2709.cpp LABELS app DB LIBS vey_app ${CMAKE_DL_LIBS})
add_dependencies(tst_admin_iso2709 veyimp)
target_compile_definitions(tst_admin_iso2709 PRIVATE VEYIMP_PATH="$<TARGET_FILE:veyimp>")
