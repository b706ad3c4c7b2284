target_link_libraries(platform PUBLIC PkgConfig::SDL2)
# The sound card's mixer.
target_link_libraries(platform PRIVATE PkgConfig::ALSA)
