# Validating edit, tooltip, tab control, combo and check box, report list, check tree, check-box group box.
foreach(t tst_vey_edit tst_vey_tooltip tst_vey_tabctrl tst_vey_controls tst_vey_listctrl)
  vey_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LABELS ui LIBS vey_ui)
endforeach()
