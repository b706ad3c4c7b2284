target_link_libraries(fs PUBLIC ZLIB::ZLIB)
