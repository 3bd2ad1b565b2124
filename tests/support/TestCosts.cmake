# What each long test took on a full run (seconds, 6 tests side by side on 8 cores, as scripts/test.sh runs
# them). ctest starts the costly tests first, so the long ones do not end the run alone, and each gets a
# time-out of at least six times its time: three times its time on a machine twice as loaded.
set(VEY_TEST_COSTS
  tst_repo_shared=150
  tst_reviver_engine=101
  tst_archive_database_3=99
  tst_archive_database_8=94
  tst_archive_database_9=90
  tst_repo_sync=90
  tst_archive_database_6=88
  tst_archive_database_10=87
  tst_archive_database_7=85
  tst_archive_toc=80
  tst_reviver_wizard=78
  tst_archive_database_5=77
  tst_archive_database_4=75
  tst_archive_database_1=74
  tst_veysc_worker=70
  tst_restore_setups_3=69
  tst_archive_database_2=63
  tst_restore_setups_2=62
  tst_checks_version_2=60
  tst_restore_setups_1=55
  tst_restore_setups_4=62
  tst_schema_upgrade_jobs_templates=120
  tst_schema_upgrade_jobs_1=65
  tst_schema_upgrade_jobs_2=65
  tst_schema_upgrade_jobs_3=65
  tst_schema_upgrade_jobs_4=65
  tst_schema_upgrade_jobs_5=65
  tst_schema_upgrade_jobs_6=65
  tst_schema_upgrade_jobs_7=65
  tst_schema_upgrade_jobs_8=65
  tst_schema_upgrade_jobs_9=65
  tst_schema_upgrade_jobs_10=65
  tst_schema_upgrade_jobs_11=65
  tst_schema_upgrade_jobs_12=65
  tst_import_repertoire=52
  tst_atvey_flow_1=49
  tst_schema_upgrade_1=44
  tst_create_databases_script_2=43
  tst_app_first_day=70
  tst_app_first_day_desktop=210
  tst_circ_loancard=50
  tst_import_iso2709_1=91
  tst_import_iso2709_3=82
  tst_import_iso2709_2=75
  tst_archive_commandline=70
  tst_schema_upgrade_3=67
  tst_import_iso2709_4=56
  tst_import_bank_1=76
  tst_import_bank_2=76
  tst_import_bank_3=76
  tst_import_bank_4=76
  tst_import_bank_5=76
  tst_import_bank_6=76
  tst_import_bank_7=76
  tst_import_bank_8=76
  tst_import_bank_9=76
)
foreach(entry IN LISTS VEY_TEST_COSTS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 test)
  list(GET pair 1 seconds)
  set(VEY_TEST_COST_${test} ${seconds})
endforeach()
