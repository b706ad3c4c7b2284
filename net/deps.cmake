# The build stamp carries a digest of every source the game's libraries and
# executable are built from (every game folder's .cpp, .c and .h), so that
# two cabinets built from different sources refuse each other's join rather
# than race in lockstep on simulations that differ. The digest is made at
# build time and again whenever one of those sources changes.
set(_digest_sources "")
foreach(_folder IN LISTS TYROVAST_FOLDERS)
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${_folder}/*.cpp ${PROJECT_SOURCE_DIR}/${_folder}/*.c
       ${PROJECT_SOURCE_DIR}/${_folder}/*.h)
  list(APPEND _digest_sources ${_found})
endforeach()
list(SORT _digest_sources)
set(_digest_dir ${CMAKE_BINARY_DIR}/generated)
set(_digest_list ${_digest_dir}/simulation_sources.txt)
set(_digest_header ${_digest_dir}/net/simulation_digest.h)
list(JOIN _digest_sources "\n" _digest_lines)
# Written only when the list changes (a source added or removed).
file(CONFIGURE OUTPUT ${_digest_list} CONTENT "${_digest_lines}\n" @ONLY)
list(TRANSFORM _digest_sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE _digest_inputs)
add_custom_command(
  OUTPUT ${_digest_header}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DSOURCE_LIST=${_digest_list}
          -DOUTPUT=${_digest_header} -P ${PROJECT_SOURCE_DIR}/cmake/simulation_digest.cmake
  DEPENDS ${_digest_inputs} ${_digest_list} ${PROJECT_SOURCE_DIR}/cmake/simulation_digest.cmake
  COMMENT "Digest of the game's sources for the build stamp"
  VERBATIM)
target_sources(net PRIVATE ${_digest_header})
# Public: the suites check that the stamp carries it.
target_include_directories(net PUBLIC ${_digest_dir})
# The suites check the digest the build made against its sources.
set_property(GLOBAL PROPERTY TYROVAST_SIMULATION_DIGEST_HEADER ${_digest_header})
set_property(GLOBAL PROPERTY TYROVAST_SIMULATION_SOURCE_LIST ${_digest_list})
