# What each long test took on a full run (seconds, 6 tests side by side on 6 cores). ctest starts the costly
# tests first, so the long ones do not end the run alone, and each gets a time-out of at least six times its
# time: three times its time on a machine twice as loaded.
set(VEY_TEST_COSTS
  tst_archive_database_2=213
  tst_archive_database_1=211
  tst_archive_database_4=179
  tst_archive_database_5=166
  tst_restore_setups=151
  tst_reviver_engine=140
  tst_archive_database_3=137
  tst_reviver_wizard=111
  tst_archive_database_6=103
  tst_veysc_worker=92
  tst_atvey_flow_1=75
  tst_checks_version_2=69
  tst_create_databases_script_2=68
  tst_schema_upgrade_1=67
  tst_schema_upgrade_jobs=63
  tst_archive_commandline=62
  tst_circ_reader=60
  tst_atvey_flow_2=60
  tst_circ_loans_2=59
  tst_circ_loans_1=58
  tst_checks_version_1=58
  tst_circ_controller=51
  tst_import_iso2709=51
  tst_app_first_day=50
  tst_collection_stocktaking=50
  tst_app_sheet=49
  tst_archive_wizard=49
  tst_browse_statement_windows_1=48
  tst_import_bank_1=46
  tst_browse_catalogue_work_windows=46
  tst_copies_store=46
  tst_import_bank_2=45
  tst_create_databases_script_1=45
  tst_authority_heading_groups=44
  tst_dbupgrade_library=43
  tst_browse_free_text_search_1=43
  tst_circ_loancard=43
  tst_editor_catalogue_pages=42
  tst_circ_bookslists=42
  tst_admin_maintenance_2=41
  tst_copies_dialogs=41
)
foreach(entry IN LISTS VEY_TEST_COSTS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 test)
  list(GET pair 1 seconds)
  set(VEY_TEST_COST_${test} ${seconds})
endforeach()
