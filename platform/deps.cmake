target_link_libraries(platform PUBLIC PkgConfig::SDL2)
# The sound card's mixer.
target_link_libraries(platform PRIVATE PkgConfig::ALSA)
# The X server's connection, whose loss the window ends the game on, and
# the display's raw key events: the coin key counts whichever window has
# the focus.
pkg_check_modules(X11KEYS REQUIRED IMPORTED_TARGET x11 xi)
target_link_libraries(platform PRIVATE PkgConfig::X11KEYS)
