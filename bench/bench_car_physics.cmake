# The car physics benchmark writes its ground with the data builder.
target_link_libraries(bench_car_physics PRIVATE tools_lib)
