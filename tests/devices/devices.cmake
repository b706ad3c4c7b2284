# The device libraries' suites load the built libraries as the engine does.
tyrovast_test(devices engine PNG::PNG PkgConfig::SDL2 ${CMAKE_DL_LIBS})
if(TARGET test_devices)
  add_dependencies(test_devices spindle_glide spindle_software)
  target_include_directories(test_devices PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_devices PRIVATE TYROVAST_DEVICE_DIR="${TYROVAST_DEVICE_DIR}")
endif()
