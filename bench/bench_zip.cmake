# The archive benchmark makes its archive with the data builder.
target_link_libraries(bench_zip PRIVATE tools_lib)
