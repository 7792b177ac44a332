# Creates the Wine prefix the tests run in, once; later runs reuse it. The stamp is written only
# after wineserver has saved the new registry, so an interrupted first run is redone.
# Usage: cmake -DWINE=<loader> -DWINESERVER=<server> -DSTAMP=<file> -P wine-prefix.cmake
# with WINEPREFIX and the rest of the tests' Wine environment set.
if(EXISTS "${STAMP}")
  return()
endif()
file(REMOVE_RECURSE "$ENV{WINEPREFIX}")
file(MAKE_DIRECTORY "$ENV{HOME}")
execute_process(COMMAND "${WINE}" wineboot --init RESULT_VARIABLE boot)
if(NOT boot EQUAL 0)
  message(FATAL_ERROR "wineboot --init failed (${boot})")
endif()
execute_process(COMMAND "${WINESERVER}" --wait RESULT_VARIABLE wait)
if(NOT wait EQUAL 0)
  message(FATAL_ERROR "wineserver --wait failed (${wait})")
endif()
file(TOUCH "${STAMP}")
