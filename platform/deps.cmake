target_link_libraries(platform PUBLIC PkgConfig::SDL2)
# The sound card's mixer.
target_link_libraries(platform PRIVATE PkgConfig::ALSA)
# The X server's connection, whose loss the window ends the game on.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(platform PRIVATE PkgConfig::X11)
