# The digest of the sources that the build stamp carries:
#   cmake -DSCRIPT=<cmake/simulation_digest.cmake> -DWORK=<scratch folder>
#         -DSOURCE_ROOT=<source folder> -DSOURCE_LIST=<the build's list>
#         -DBUILT=<the build's header> -P simulation_digest_test.cmake
# The same contents give the same digest whatever their folder, their
# times and the order they are listed in; a changed, renamed, added or
# removed source gives another. The build's own header is the digest of the
# sources as they are now.
foreach(var SCRIPT WORK SOURCE_ROOT SOURCE_LIST BUILT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not given")
  endif()
endforeach()

set(failures 0)
macro(expect what)
  if(NOT (${ARGN}))
    message(SEND_ERROR "FAILED: ${what}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# The digest line of the header the script writes for a tree and a list.
function(digest_of root list out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} -DSOURCE_LIST=${list}
                          -DOUTPUT=${WORK}/out.h -P ${SCRIPT}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the digest script failed: ${err}")
  endif()
  file(STRINGS ${WORK}/out.h line REGEX "kSimulationDigest\\[")
  file(REMOVE ${WORK}/out.h)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
foreach(tree a b)
  file(WRITE ${WORK}/${tree}/net/lockstep.cpp "int Step() { return 1; }\n")
  file(WRITE ${WORK}/${tree}/race/car.h "struct Car { float mass = 1200; };\n")
  file(WRITE ${WORK}/${tree}/math/v.c "int v;\n")
endforeach()
file(WRITE ${WORK}/list "net/lockstep.cpp\nrace/car.h\nmath/v.c\n")
file(WRITE ${WORK}/list_reordered "math/v.c\nrace/car.h\nnet/lockstep.cpp\n")

digest_of(${WORK}/a ${WORK}/list base)
expect("the header holds five digest words"
       base MATCHES "= {0x[0-9a-f]+u, 0x[0-9a-f]+u, 0x[0-9a-f]+u, 0x[0-9a-f]+u, 0x[0-9a-f]+u}")
digest_of(${WORK}/b ${WORK}/list_reordered other)
expect("the same sources in another folder, listed in another order, give the same digest"
       base STREQUAL other)
file(TOUCH ${WORK}/a/race/car.h)
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
file(TOUCH ${WORK}/a/net/lockstep.cpp)
digest_of(${WORK}/a ${WORK}/list other)
expect("new file times leave the digest as it was" base STREQUAL other)

file(WRITE ${WORK}/b/race/car.h "struct Car { float mass = 1201; };\n")
digest_of(${WORK}/b ${WORK}/list changed)
expect("one changed byte of one source changes the digest" NOT base STREQUAL changed)
file(WRITE ${WORK}/b/race/car.h "struct Car { float mass = 1200; };\n")
digest_of(${WORK}/b ${WORK}/list other)
expect("the contents put back give the first digest again" base STREQUAL other)

file(RENAME ${WORK}/b/math/v.c ${WORK}/b/math/w.c)
file(WRITE ${WORK}/list_renamed "net/lockstep.cpp\nrace/car.h\nmath/w.c\n")
digest_of(${WORK}/b ${WORK}/list_renamed other)
expect("a renamed source changes the digest" NOT base STREQUAL other)
file(WRITE ${WORK}/list_fewer "net/lockstep.cpp\nrace/car.h\n")
digest_of(${WORK}/a ${WORK}/list_fewer other)
expect("a removed source changes the digest" NOT base STREQUAL other)

# The build's header was made from the sources as they stand.
digest_of(${SOURCE_ROOT} ${SOURCE_LIST} now)
file(STRINGS ${BUILT} built REGEX "kSimulationDigest\\[")
expect("the build's digest is that of its sources" now STREQUAL built)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message(STATUS "every digest check passed")
