target_link_libraries(frontend PUBLIC PkgConfig::ODBC odbcinst)
