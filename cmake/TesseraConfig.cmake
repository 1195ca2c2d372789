# find_package(Tessera): the door framework's libraries and headers, as Tessera::tessera.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
# print.h takes {fmt} header-only where the standard library has no <format> (GCC 12).
find_dependency(fmt)
include(${CMAKE_CURRENT_LIST_DIR}/TesseraTargets.cmake)
