# Both device libraries presenting into a real window (an Xvfb it starts);
# the present alone through the libraries' own presenter.
add_dependencies(bench_race_window spindle_software spindle_glide)
target_compile_definitions(bench_race_window PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
target_link_libraries(bench_race_window PRIVATE ${CMAKE_DL_LIBS} spindle_core PkgConfig::SDL2)
