# The log's retention is measured on runs of the real game on the built
# game folder.
add_dependencies(bench_log_retention tyrovast demo_data)
target_compile_definitions(bench_log_retention PRIVATE TYROVAST_GAME_DIR="${TYROVAST_GAME_DIR}")
