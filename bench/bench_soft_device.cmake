# The software device benchmark loads "Spindle Software" as the engine does.
add_dependencies(bench_soft_device spindle_software)
target_link_libraries(bench_soft_device PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(bench_soft_device PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
target_link_libraries(bench_soft_device PRIVATE PkgConfig::SDL2)
