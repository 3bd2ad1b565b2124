# Common services that need widgets: the application font, pickers, documents, date controls, work area.
vey_add_test(tst_ui_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_common_ui.cpp LABELS ui LIBS vey_ui)
