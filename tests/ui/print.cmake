# Print engine and preview, statistics grid and its printing, export of lists to Word and Excel.
vey_add_test(tst_print_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print_layout.cpp LABELS ui LIBS vey_ui)
vey_add_test(tst_print_statgrid SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print_statgrid.cpp LABELS ui LIBS vey_ui)
vey_add_test(tst_print_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print_export.cpp LABELS ui LIBS vey_ui)
vey_add_test(tst_print_word SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print_word.cpp LABELS ui LIBS vey_ui DB)
