# Run with cmake -P at build time. Writes the single-file installer <OUT> = <SETUP_EXE> with
# Setup.info, SetupFiles.zip and UpdateFiles.zip of <DIST_DIR> appended as one zip whose members
# are stored (the archives are compressed already), and the winget manifest of that file into
# <WINGET_DIR> (WingetManifest.cmake). The members are those of the three that DIST_DIR holds.
# With SIGN_SCRIPT (scripts/windows-sign.sh), the file is signed once the payload is in, before
# its SHA-256 goes into the manifest.
#   -DSETUP_EXE= -DDIST_DIR= -DZIP= -DOUT=
#   [-DWINGET_DIR= -DMANIFEST_DIR= -DVERSION= -DSCHEMA= -DURL_BASE= -DCHANGELOG=]
#   [-DSIGN_SCRIPT= -DSIGN_CERT= -DSIGN_KEY= -DSIGN_TIMESTAMP=]
set(needed SETUP_EXE DIST_DIR ZIP OUT)
if(DEFINED WINGET_DIR)
  list(APPEND needed MANIFEST_DIR VERSION SCHEMA URL_BASE CHANGELOG)
endif()
foreach(var ${needed})
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SingleFile.cmake needs -D${var}=")
  endif()
endforeach()

get_filename_component(out_name ${OUT} NAME)
set(payload ${OUT}.payload.zip)
file(REMOVE ${payload} ${OUT})
set(members)
foreach(name Setup.info SetupFiles.zip UpdateFiles.zip)
  if(EXISTS ${DIST_DIR}/${name})
    list(APPEND members ${name})
  endif()
endforeach()
execute_process(COMMAND ${ZIP} -q -X -0 ${payload} ${members}
                WORKING_DIRECTORY ${DIST_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip could not pack the installer's files (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${SETUP_EXE} ${payload} OUTPUT_FILE ${OUT}
                RESULT_VARIABLE rc)
file(REMOVE ${payload})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Could not write ${OUT} (${rc})")
endif()
file(CHMOD ${OUT} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
if(DEFINED SIGN_SCRIPT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KV_SIGN_CERT=${SIGN_CERT} KV_SIGN_KEY=${SIGN_KEY}
                          KV_SIGN_TIMESTAMP=${SIGN_TIMESTAMP} bash ${SIGN_SCRIPT} ${OUT}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "Could not sign ${OUT}")
  endif()
endif()
if(NOT DEFINED WINGET_DIR)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WingetManifest.cmake)
