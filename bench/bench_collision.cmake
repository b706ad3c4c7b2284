# The collision benchmark writes its ground with the data builder.
target_link_libraries(bench_collision PRIVATE tools_lib)
