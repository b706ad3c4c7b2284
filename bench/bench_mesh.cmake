# The mesh benchmark starts "Spindle Software" through the engine.
add_dependencies(bench_mesh spindle_software)
target_compile_definitions(bench_mesh PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
