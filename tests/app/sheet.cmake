# The settings sheet and its pages, on a screen as wide as a common desktop's.
vey_add_test(tst_app_sheet SOURCES tst_sheet.cpp LABELS app DB LIBS vey_app
             ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/data/wide-screen.json")
