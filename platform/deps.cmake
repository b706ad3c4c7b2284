target_link_libraries(platform PUBLIC PkgConfig::SDL2)
