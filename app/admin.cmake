# The administration part of the shell: the catalogue model for the rebuild and index jobs, libcurl for
# the notices, and the ISO 2709 reading module that the import loads at run time.
pkg_check_modules(VEY_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(vey_app PUBLIC vey_catalog PkgConfig::VEY_CURL)

pkg_check_modules(VEY_YAZ REQUIRED IMPORTED_TARGET yaz)
add_library(veyimp MODULE ${CMAKE_CURRENT_SOURCE_DIR}/veyimp/veyimp.cpp)
target_link_libraries(veyimp PRIVATE PkgConfig::VEY_YAZ Qt6::Widgets)
set_target_properties(veyimp PROPERTIES PREFIX "" AUTOMOC OFF C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/modules)
# The program is declared after this file is read: add the dependency once the folder is done.
cmake_language(DEFER CALL add_dependencies VEYLumetra veyimp)
