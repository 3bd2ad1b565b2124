# Data-bound grid: the query builder alone, and paging, search, marks and views over a real database.
vey_add_test(tst_grid_sql SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_grid_sql.cpp LABELS ui LIBS vey_ui)
vey_add_test(tst_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_grid.cpp LABELS ui DB LIBS vey_ui vey_testsupport)
vey_add_test(tst_grid_paging SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_grid_paging.cpp LABELS ui DB LIBS vey_ui vey_testsupport)
