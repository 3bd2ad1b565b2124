# Common services: helpers, password digest, lists and files, worker jobs, settings.
vey_add_test(tst_db_convert SOURCES tst_convert.cpp LABELS db)
vey_add_test(tst_db_digest SOURCES tst_digest.cpp LABELS db)
vey_add_test(tst_db_lists_files SOURCES tst_lists_files.cpp LABELS db)
vey_add_test(tst_db_threadjob SOURCES tst_threadjob.cpp LABELS db)
vey_add_test(tst_db_settings SOURCES tst_settings.cpp LABELS db DB)
# Files taking their final name without replacing another, also where no exclusive rename nor link works.
vey_add_test(tst_db_private_files SOURCES tst_private_files.cpp LABELS db)
