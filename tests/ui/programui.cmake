# The window set-up every deliverable makes at start-up: toolkit texts, plain-text labels, icons.
vey_add_test(tst_ui_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_program_ui.cpp LABELS ui LIBS vey_ui)
