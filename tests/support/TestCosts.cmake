# What each long test took on a full run (seconds, 8 tests side by side on 8 cores). ctest starts the costly
# tests first, so the long ones and the chains of tests that share a lock do not end the run alone, and each
# gets a time-out of at least five times its time.
set(VEY_TEST_COSTS
  tst_checks_version=144
  tst_archive_database_1=221
  tst_archive_database_2=101
  tst_archive_database_3=22
  tst_archive_database_4=67
  tst_archive_database_5=21
  tst_archive_database_6=23
  tst_circ_loans_1=57
  tst_circ_loans_2=57
  tst_create_databases_script_1=50
  tst_create_databases_script_2=85
  # With the archive tests, under the lock of the run logins.
  tst_restore_setups=34
  tst_dbupgrade_library=13
  tst_reviver_engine=144
  tst_reviver_wizard=114
  tst_browse_free_text_search=108
  tst_veysc_worker=101
  tst_import_bank=93
  tst_browse_statement_windows=90
  tst_catalog_save=83
  tst_editor_catalogue_pages=70
  tst_circ_reader=69
  tst_schema_upgrade_1=67
  tst_copies_store=67
  tst_atvey_flow_1=67
  tst_schema_upgrade_jobs=66
  tst_circ_controller=63
  tst_atvey_flow_2=63
  tst_admin_maintenance=62
  tst_archive_commandline=61
  tst_authority_heading_groups=56
  tst_collection_stocktaking=55
  tst_copies_dialogs=54
  tst_browse_catalogue_work_windows=53
  tst_editor_save=52
  tst_circ_loancard=50
  tst_archive_wizard=50
  tst_import_iso2709=49
  tst_circ_bookslists=49
  tst_app_sheet=49
  tst_app_first_day=46
  tst_schema_upgrade_2=44
  tst_dbupgrade_library=44
  tst_browse_statement_holders=44
  tst_editor_dialog=43
  tst_collection_stocktaking_reports=40

)
# The tests under the lock of the run logins run one after another (about 500 s together): they start before
# everything else, or they end the run alone.
set(VEY_TEST_FIRST tst_archive_database_1 tst_archive_database_2 tst_archive_database_3 tst_archive_database_4
    tst_archive_database_5 tst_archive_database_6 tst_restore_setups tst_dbupgrade_library)
foreach(entry IN LISTS VEY_TEST_COSTS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 test)
  list(GET pair 1 seconds)
  set(VEY_TEST_COST_${test} ${seconds})
endforeach()
