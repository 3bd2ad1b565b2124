# The settings sheet and its pages.
vey_add_test(tst_app_sheet SOURCES tst_sheet.cpp LABELS app DB LIBS vey_app)
