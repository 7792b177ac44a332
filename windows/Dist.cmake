# The Windows distribution folder (build/windows/dist): setup.exe, its console twin setup.com, its
# Setup.info, and the two archives it unpacks, packed as on Linux. SetupFiles.zip holds
# Kestrovane.exe and the Windows sample clips file; UpdateFiles.zip holds Kestrovane.exe alone, so
# an update keeps the user's clips.
set(KV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)

# Info-ZIP's zip, as for Linux (see dist/CMakeLists.txt).
find_program(KV_ZIP zip REQUIRED)

set(stage_full ${CMAKE_CURRENT_BINARY_DIR}/stage-setup)
set(stage_update ${CMAKE_CURRENT_BINARY_DIR}/stage-update)
set(sample_clips ${CMAKE_CURRENT_SOURCE_DIR}/Kestrovane.clip)
set(setup_info ${CMAKE_CURRENT_SOURCE_DIR}/Setup.info)
add_custom_command(
  OUTPUT ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip ${KV_DIST_DIR}/setup.exe
         ${KV_DIST_DIR}/setup.com ${KV_DIST_DIR}/Setup.info
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage_full} ${stage_update}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_full} ${stage_update} ${KV_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Kestrovane> ${sample_clips} ${stage_full}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Kestrovane> ${stage_update}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage_full}
          ${KV_ZIP} -q -X -9 ${KV_DIST_DIR}/SetupFiles.zip Kestrovane.exe Kestrovane.clip
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage_update}
          ${KV_ZIP} -q -X -9 ${KV_DIST_DIR}/UpdateFiles.zip Kestrovane.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup> ${KV_DIST_DIR}/setup.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup_console> ${KV_DIST_DIR}/setup.com
  COMMAND ${CMAKE_COMMAND} -E copy ${setup_info} ${KV_DIST_DIR}/Setup.info
  DEPENDS Kestrovane setup setup_console ${sample_clips} ${setup_info}
  COMMENT "Packing the Windows distribution folder ${KV_DIST_DIR}"
  VERBATIM)
add_custom_target(windows_dist ALL
  DEPENDS ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip ${KV_DIST_DIR}/setup.exe
          ${KV_DIST_DIR}/setup.com ${KV_DIST_DIR}/Setup.info)

# Each program of the distribution carries its own icon (icoutils' wrestool reads it).
find_program(KV_WRESTOOL wrestool)
find_program(KV_ICOTOOL icotool)
if(KV_WRESTOOL AND KV_ICOTOOL)
  add_test(NAME windows_dist_icons
    COMMAND bash ${KV_ROOT}/tests/windows/dist_icons.sh ${KV_DIST_DIR}/setup.exe
            ${KV_DIST_DIR}/setup.com $<TARGET_FILE:Kestrovane>)
else()
  message(STATUS "Icon check left out: it needs icoutils")
endif()
