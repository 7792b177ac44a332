# The Windows distribution folder (build/windows/dist): setup.exe, its console twin setup.com, its
# Setup.info, and the two archives it unpacks, packed as on Linux. SetupFiles.zip holds
# Kestrovane.exe and the Windows sample clips file; UpdateFiles.zip holds Kestrovane.exe alone, so
# an update keeps the user's clips. The launcher is compressed once: the update archive copies its
# entry from the install archive. Beside the folder: the single-file installer
# Kestrovane-setup-<version>.exe (setup.exe and the other files in one), its winget manifests in
# winget/, and the relink archive with the third-party notices (Notices.cmake). The notice file
# lies in the folder and in both archives, so that an install has it beside the program.
set(KV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
# The launcher's version.
set(KV_DIST_VERSION ${KV_LAUNCHER_VERSION}) # cmake/KvVersion.cmake
set(KV_SINGLE_FILE ${CMAKE_BINARY_DIR}/Kestrovane-setup-${KV_DIST_VERSION}.exe)
set(KV_WINGET_DIR ${CMAKE_BINARY_DIR}/winget)
set(KV_WINGET_SCHEMA 1.10.0)
# Where the single file is published: a cache option, first taken from the environment variable
# of the same name when that is set (scripts/windows-build.sh passes it on every run). The
# example address makes manifests that say they are not publishable.
set(KV_WINGET_URL_EXAMPLE "https://example.org/kestrovane/download")
if(NOT "$ENV{KV_WINGET_URL_BASE}" STREQUAL "")
  set(kv_url_default "$ENV{KV_WINGET_URL_BASE}")
else()
  set(kv_url_default ${KV_WINGET_URL_EXAMPLE})
endif()
set(KV_WINGET_URL_BASE "${kv_url_default}" CACHE STRING
    "Where the single-file installer is published (the winget manifest's InstallerUrl)")
string(REGEX REPLACE "/+$" "" KV_WINGET_URL_BASE "${KV_WINGET_URL_BASE}")
# ReleaseDate and ReleaseNotes come from the top entry of the Debian changelog.
set(KV_CHANGELOG ${KV_ROOT}/dist/deb/changelog)

# The single file is setup.exe built again with a version resource that names the product of the
# Windows Setup.info (AppName, CompanyName) and the launcher's version.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/Setup.info kv_app_line REGEX "^AppName=")
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/Setup.info kv_company_line REGEX "^CompanyName=")
string(REGEX REPLACE "^AppName=([^\r]*).*" "\\1" KV_SINGLE_PRODUCT "${kv_app_line}")
string(REGEX REPLACE "^CompanyName=([^\r]*).*" "\\1" KV_SINGLE_COMPANY "${kv_company_line}")
string(REPLACE "." "," KV_SINGLE_VERSION_COMMAS "${KV_DIST_VERSION}")
get_filename_component(KV_SINGLE_NAME ${KV_SINGLE_FILE} NAME)
# winget-pkgs' layout: manifests/<first letter>/<publisher>/<package>/<version>/, the names as
# the package identifier spells them (letters and digits of Setup.info's CompanyName, AppName).
string(REGEX REPLACE "[^A-Za-z0-9]" "" kv_id_company "${KV_SINGLE_COMPANY}")
string(REGEX REPLACE "[^A-Za-z0-9]" "" kv_id_app "${KV_SINGLE_PRODUCT}")
string(SUBSTRING "${kv_id_company}" 0 1 kv_id_letter)
string(TOLOWER "${kv_id_letter}" kv_id_letter)
set(KV_WINGET_ID ${kv_id_company}.${kv_id_app})
set(KV_WINGET_MANIFEST_DIR
    ${KV_WINGET_DIR}/manifests/${kv_id_letter}/${kv_id_company}/${kv_id_app}/${KV_DIST_VERSION})
set(KV_INSTALLER_DIR ${KV_ROOT}/installer)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/single.rc.in ${CMAKE_CURRENT_BINARY_DIR}/single.rc @ONLY)
add_executable(setup_single WIN32 ${KV_ROOT}/installer/main.cpp
               ${CMAKE_CURRENT_BINARY_DIR}/single.rc)
target_link_libraries(setup_single PRIVATE installer_core)

# Info-ZIP's zip, as for Linux (see dist/CMakeLists.txt).
find_program(KV_ZIP zip REQUIRED)
include(${CMAKE_CURRENT_SOURCE_DIR}/Notices.cmake)

set(stage_full ${CMAKE_CURRENT_BINARY_DIR}/stage-setup)
set(sample_clips ${CMAKE_CURRENT_SOURCE_DIR}/Kestrovane.clip)
set(setup_info ${CMAKE_CURRENT_SOURCE_DIR}/Setup.info)
include(${CMAKE_CURRENT_SOURCE_DIR}/Signing.cmake)
add_custom_command(
  OUTPUT ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip ${KV_DIST_DIR}/setup.exe
         ${KV_DIST_DIR}/setup.com ${KV_DIST_DIR}/Setup.info ${KV_DIST_DIR}/THIRD-PARTY-NOTICES.txt
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage_full}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_full} ${KV_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Kestrovane> ${sample_clips} ${KV_NOTICE_FILE}
          ${stage_full}
  ${KV_SIGN_LAUNCHER}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage_full}
          ${KV_ZIP} -q -X -9 ${KV_DIST_DIR}/SetupFiles.zip Kestrovane.exe Kestrovane.clip
          THIRD-PARTY-NOTICES.txt
  COMMAND ${KV_ZIP} -q -U ${KV_DIST_DIR}/SetupFiles.zip Kestrovane.exe THIRD-PARTY-NOTICES.txt
          --out ${KV_DIST_DIR}/UpdateFiles.zip
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup> ${KV_DIST_DIR}/setup.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup_console> ${KV_DIST_DIR}/setup.com
  ${KV_SIGN_SETUP}
  COMMAND ${CMAKE_COMMAND} -E copy ${setup_info} ${KV_DIST_DIR}/Setup.info
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_NOTICE_FILE} ${KV_DIST_DIR}/THIRD-PARTY-NOTICES.txt
  DEPENDS Kestrovane setup setup_console ${sample_clips} ${setup_info} ${KV_NOTICE_FILE}
  COMMENT "Packing the Windows distribution folder ${KV_DIST_DIR}"
  VERBATIM)
add_custom_command(
  OUTPUT ${KV_SINGLE_FILE} ${KV_WINGET_MANIFEST_DIR}/${KV_WINGET_ID}.yaml
  COMMAND ${CMAKE_COMMAND} -DSETUP_EXE=$<TARGET_FILE:setup_single> -DDIST_DIR=${KV_DIST_DIR}
          -DZIP=${KV_ZIP} -DOUT=${KV_SINGLE_FILE} -DWINGET_DIR=${KV_WINGET_DIR}
          -DMANIFEST_DIR=${KV_WINGET_MANIFEST_DIR} -DVERSION=${KV_DIST_VERSION} -DSCHEMA=${KV_WINGET_SCHEMA}
          -DURL_BASE=${KV_WINGET_URL_BASE} -DCHANGELOG=${KV_CHANGELOG} ${KV_SIGN_SINGLE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/SingleFile.cmake
  DEPENDS ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip setup_single
          ${KV_DIST_DIR}/Setup.info ${CMAKE_CURRENT_SOURCE_DIR}/SingleFile.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/WingetManifest.cmake ${KV_CHANGELOG}
  COMMENT "Writing the single-file installer ${KV_SINGLE_FILE} and its winget manifest"
  VERBATIM)
add_custom_target(windows_dist ALL
  DEPENDS ${KV_DIST_DIR}/SetupFiles.zip ${KV_DIST_DIR}/UpdateFiles.zip ${KV_DIST_DIR}/setup.exe
          ${KV_DIST_DIR}/setup.com ${KV_DIST_DIR}/Setup.info ${KV_SINGLE_FILE}
          ${KV_DIST_DIR}/THIRD-PARTY-NOTICES.txt ${KV_WINGET_MANIFEST_DIR}/${KV_WINGET_ID}.yaml ${KV_RELINK_ZIP})

# The manifests name the file as it was written, the switches and exit codes of setup and the
# changelog's release; the test says whether they may be published.
add_test(NAME windows_winget_manifest
  COMMAND ${CMAKE_COMMAND} -DSINGLE_FILE=${KV_SINGLE_FILE} -DWINGET_DIR=${KV_WINGET_DIR}
          -DMANIFEST_DIR=${KV_WINGET_MANIFEST_DIR} -DID=${KV_WINGET_ID}
          -DVERSION=${KV_DIST_VERSION} -DCHANGELOG=${KV_CHANGELOG}
          -DURL_EXAMPLE=${KV_WINGET_URL_EXAMPLE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckWinget.cmake)
if(KV_WINGET_URL_BASE STREQUAL KV_WINGET_URL_EXAMPLE)
  message(STATUS "winget manifests: not publishable, KV_WINGET_URL_BASE is the example address "
                 "${KV_WINGET_URL_EXAMPLE}")
endif()

# Each program of the distribution carries its own icon (icoutils' wrestool reads it).
find_program(KV_WRESTOOL wrestool)
find_program(KV_ICOTOOL icotool)
if(KV_WRESTOOL AND KV_ICOTOOL)
  add_test(NAME windows_dist_icons
    COMMAND bash ${KV_ROOT}/tests/windows/dist_icons.sh ${KV_DIST_DIR}/setup.exe
            ${KV_DIST_DIR}/setup.com $<TARGET_FILE:Kestrovane> ${KV_SINGLE_FILE})
  # The downloaded file says what it installs.
  add_test(NAME windows_single_file_version
    COMMAND bash ${KV_ROOT}/tests/windows/single_file_version.sh ${KV_SINGLE_FILE}
            "${KV_SINGLE_PRODUCT} ${KV_DIST_VERSION} Setup" "${KV_SINGLE_PRODUCT}"
            "${KV_DIST_VERSION}" "${KV_SINGLE_COMPANY}")
else()
  message(STATUS "Icon check left out: it needs icoutils")
endif()
