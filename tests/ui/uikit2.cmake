vey_add_test(tst_ui_controls2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controls2.cpp LABELS ui LIBS vey_ui)
