# The third-party notices of the Windows programs (THIRD-PARTY-NOTICES.txt, shipped in the
# distribution folder and in both archives, so that an install has it beside the program) and the
# relink archive Kestrovane-relink-<version>.zip that the LGPL asks for with a static Qt: the
# object files of the programs as they were linked and a script that links them again against a
# static Qt of the user's choice. Included by Dist.cmake, which sets KV_DIST_VERSION and
# KV_WINGET_URL_BASE.
set(KV_NOTICE_FILE ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(KV_RELINK_ZIP ${CMAKE_BINARY_DIR}/Kestrovane-relink-${KV_DIST_VERSION}.zip)
get_filename_component(kv_relink_name ${KV_RELINK_ZIP} NAME)
set(KV_NOTICE_RELINK_URL ${KV_WINGET_URL_BASE}/${kv_relink_name})

# The versions the notice names, as scripts/windows-deps.sh builds them and zlib.h declares.
set(kv_deps_script ${KV_ROOT}/scripts/windows-deps.sh)
file(STRINGS ${kv_deps_script} kv_dep_lines REGEX "^(qt|libzip|libdeflate)_version=")
foreach(line IN LISTS kv_dep_lines)
  string(REGEX MATCH "^([a-z]+)_version=([0-9.]+)" kv_match "${line}")
  string(TOUPPER ${CMAKE_MATCH_1} kv_name)
  set(KV_NOTICE_${kv_name} ${CMAKE_MATCH_2})
endforeach()
file(STRINGS ${KV_MINGW_PREFIX}/include/zlib.h kv_zlib_line REGEX "#define ZLIB_VERSION ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" KV_NOTICE_ZLIB "${kv_zlib_line}")
foreach(name QT LIBZIP LIBDEFLATE ZLIB)
  if(NOT KV_NOTICE_${name})
    message(FATAL_ERROR "The notice found no version of ${name}")
  endif()
endforeach()

# Our part, then the LGPL and the GPL it refers to, as Debian ships them. Written only when it
# changes, so that the archives are not packed again for nothing.
set(kv_notice_in ${CMAKE_CURRENT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt.in)
set(kv_lgpl /usr/share/common-licenses/LGPL-3)
set(kv_gpl /usr/share/common-licenses/GPL-3)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_notice_in} ${kv_deps_script})
file(READ ${kv_notice_in} kv_notice)
string(CONFIGURE "${kv_notice}" kv_notice @ONLY)
file(READ ${kv_lgpl} kv_lgpl_text)
file(READ ${kv_gpl} kv_gpl_text)
string(APPEND kv_notice "${kv_lgpl_text}\n"
       "---- GNU General Public License, version 3 --------------------------------\n\n"
       "${kv_gpl_text}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/THIRD-PARTY-NOTICES.txt "${kv_notice}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/THIRD-PARTY-NOTICES.txt ${KV_NOTICE_FILE} COPYONLY)

# Each shipped program's link command is kept as it runs (RecordLink.sh as linker launcher).
set(KV_RELINK_TARGETS Kestrovane setup setup_console)
set(kv_link_records)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/relink)
foreach(target IN LISTS KV_RELINK_TARGETS)
  set(record ${CMAKE_CURRENT_BINARY_DIR}/relink/${target}.link)
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
               sh ${CMAKE_CURRENT_SOURCE_DIR}/RecordLink.sh ${record})
  list(APPEND kv_link_records ${record})
endforeach()
string(REPLACE ";" "," kv_link_records_arg "${kv_link_records}")
add_custom_command(
  OUTPUT ${KV_RELINK_ZIP}
  COMMAND ${CMAKE_COMMAND} -DRECORDS=${kv_link_records_arg} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DQT_PREFIX=${KV_MINGW_PREFIX} -DZIP=${KV_ZIP} -DOUT=${KV_RELINK_ZIP}
          -DNOTICE=${KV_NOTICE_FILE} -DDEPS_SCRIPT=${kv_deps_script} -DVERSION=${KV_DIST_VERSION}
          -DQT_VERSION=${KV_NOTICE_QT} -P ${CMAKE_CURRENT_SOURCE_DIR}/Relink.cmake
  DEPENDS ${KV_RELINK_TARGETS} ${KV_NOTICE_FILE} ${kv_deps_script}
          ${CMAKE_CURRENT_SOURCE_DIR}/Relink.cmake
  COMMENT "Writing the relink archive ${KV_RELINK_ZIP}"
  VERBATIM)

# The notice everywhere it ships, naming what the programs link; the relink archive relinks.
add_test(NAME windows_dist_notices
  COMMAND bash ${KV_ROOT}/tests/windows/dist_notices.sh ${KV_NOTICE_FILE} ${KV_DIST_DIR}
          ${KV_RELINK_ZIP} ${KV_NOTICE_RELINK_URL} ${KV_MINGW_PREFIX} $<TARGET_FILE:Kestrovane>
          $<TARGET_FILE:setup> $<TARGET_FILE:setup_console>)
set_tests_properties(windows_dist_notices PROPERTIES TIMEOUT 300)
