# Copies the data of the game folder FROM into the game folder TO: every
# entry but the executable and "Device Libraries" (TO has its own), each
# replacing what TO held under its name. The stamp of the demo data,
# Data/.demo-data-built, comes with it.
file(GLOB entries LIST_DIRECTORIES true "${FROM}/*" "${FROM}/.*")
if(NOT EXISTS "${FROM}/Data/.demo-data-built")
  message(FATAL_ERROR "no demo data in ${FROM} (build it first)")
endif()
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  if(name STREQUAL "tyrovast" OR name STREQUAL "Device Libraries" OR name STREQUAL "." OR name STREQUAL "..")
    continue()
  endif()
  file(REMOVE_RECURSE "${TO}/${name}")
  file(COPY "${entry}" DESTINATION "${TO}")
endforeach()
file(TOUCH "${TO}/Data/.demo-data-built")
