# The device libraries beside Mesa's llvmpipe (OSMesa, Debian's
# libosmesa6-dev); without OSMesa only the device side is measured.
add_dependencies(bench_soft_vs_llvmpipe spindle_software spindle_glide)
target_compile_definitions(bench_soft_vs_llvmpipe PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
# Each device library presents into an SDL window of its own.
target_link_libraries(bench_soft_vs_llvmpipe PRIVATE ${CMAKE_DL_LIBS} PNG::PNG PkgConfig::SDL2)
pkg_check_modules(OSMESA QUIET IMPORTED_TARGET osmesa)
if(OSMESA_FOUND)
  target_compile_definitions(bench_soft_vs_llvmpipe PRIVATE TYROVAST_HAVE_OSMESA=1)
  target_link_libraries(bench_soft_vs_llvmpipe PRIVATE PkgConfig::OSMESA)
endif()
