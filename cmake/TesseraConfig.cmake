# find_package(Tessera): the door framework's libraries and headers, as Tessera::tessera.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
include(${CMAKE_CURRENT_LIST_DIR}/TesseraTargets.cmake)
