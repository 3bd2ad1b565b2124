# Office documents written by the export of lists: .xlsx through libxlsxwriter, .docx packed with libzip.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(vey_ui PUBLIC PkgConfig::XLSXWRITER PkgConfig::LIBZIP)
