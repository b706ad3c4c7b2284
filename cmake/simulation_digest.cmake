# Writes the digest of the game's sources as a header for the build stamp:
#   cmake -DSOURCE_ROOT=<folder> -DSOURCE_LIST=<file> -DOUTPUT=<header> -P simulation_digest.cmake
# SOURCE_LIST names the sources one per line, relative to SOURCE_ROOT. The
# digest is the SHA-256 of "<relative path> <SHA-256 of the contents>" lines
# sorted by path: the same sources give the same digest wherever and
# whenever they are built, and a change to any of them gives another. The
# header is written only when its text changes, so that what includes it is
# compiled again only then.
foreach(var SOURCE_ROOT SOURCE_LIST OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "simulation_digest.cmake: ${var} is not given")
  endif()
endforeach()

file(STRINGS "${SOURCE_LIST}" paths)
list(REMOVE_DUPLICATES paths)
list(SORT paths)
set(lines "")
foreach(path IN LISTS paths)
  if(NOT EXISTS "${SOURCE_ROOT}/${path}")
    message(FATAL_ERROR "simulation_digest.cmake: ${SOURCE_ROOT}/${path} does not exist")
  endif()
  file(SHA256 "${SOURCE_ROOT}/${path}" hash)
  string(APPEND lines "${path} ${hash}\n")
endforeach()
string(SHA256 digest "${lines}")

# The first 160 bits as five words, each read as the big-endian number its
# eight hex digits spell.
set(words "")
foreach(at 0 8 16 24 32)
  string(SUBSTRING "${digest}" ${at} 8 word)
  list(APPEND words "0x${word}u")
endforeach()
list(JOIN words ", " words)
list(LENGTH paths count)
set(text "// Written by the build (cmake/simulation_digest.cmake): the digest of the
// game's ${count} source files, which the build stamp carries.
#pragma once

#include <cstdint>

constexpr uint32_t kSimulationDigestWords = 5;
constexpr uint32_t kSimulationDigest[kSimulationDigestWords] = {${words}};
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
