# The device libraries' suites load the built libraries as the engine does.
tyrovast_test(devices engine PNG::PNG PkgConfig::SDL2 ${CMAKE_DL_LIBS})
if(TARGET test_devices)
  add_dependencies(test_devices spindle_glide spindle_software)
  target_include_directories(test_devices PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_devices PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
endif()
# The presenting and thread-count suites drive the devices' core directly
# and read a real window back from its X server.
if(TARGET test_devices)
  if(NOT TARGET PkgConfig::X11)
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  endif()
  target_link_libraries(test_devices PRIVATE spindle_core PkgConfig::X11)
endif()
