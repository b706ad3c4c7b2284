# The computer-car race writes its track with the data builder.
target_link_libraries(bench_ai_race PRIVATE tools_lib)
