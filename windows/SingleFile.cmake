# Run with cmake -P at build time. Writes the single-file installer <OUT> = <SETUP_EXE> with
# Setup.info, SetupFiles.zip and UpdateFiles.zip of <DIST_DIR> appended as one zip whose members
# are stored (the archives are compressed already), and the winget manifest of that file into
# <WINGET_DIR>: version, installer and default-locale files of schema <SCHEMA>, the file's
# SHA-256 included. The product's names come from <DIST_DIR>/Setup.info. The members are those
# of the three that DIST_DIR holds.
# With SIGN_SCRIPT (scripts/windows-sign.sh), the file is signed once the payload is in, before
# its SHA-256 goes into the manifest.
#   -DSETUP_EXE= -DDIST_DIR= -DZIP= -DOUT= [-DWINGET_DIR= -DVERSION= -DSCHEMA= -DURL_BASE=]
#   [-DSIGN_SCRIPT= -DSIGN_CERT= -DSIGN_KEY= -DSIGN_TIMESTAMP=]
set(needed SETUP_EXE DIST_DIR ZIP OUT)
if(DEFINED WINGET_DIR)
  list(APPEND needed VERSION SCHEMA URL_BASE)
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

# The product as Setup.info names it (first match of each key; the file is ours and plain).
file(STRINGS ${DIST_DIR}/Setup.info info_lines)
foreach(key AppName CompanyName LinkToSiteURL)
  set(${key} "")
  foreach(line IN LISTS info_lines)
    if(line MATCHES "^${key}=(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" ${key})
      break()
    endif()
  endforeach()
  if(${key} STREQUAL "")
    message(FATAL_ERROR "Setup.info names no ${key}")
  endif()
endforeach()

file(SHA256 ${OUT} sha256)
string(TOUPPER ${sha256} sha256)
string(REGEX REPLACE "[^A-Za-z0-9]" "" id_company "${CompanyName}")
string(REGEX REPLACE "[^A-Za-z0-9]" "" id_app "${AppName}")
set(id "${id_company}.${id_app}")
string(TOLOWER "${id_app}" moniker)
string(TIMESTAMP today "%Y-%m-%d" UTC)
set(note "# Written by the build; the installer is published at ${URL_BASE}.")
set(schema_url "https://aka.ms/winget-manifest")

file(REMOVE_RECURSE ${WINGET_DIR})
file(MAKE_DIRECTORY ${WINGET_DIR})
file(WRITE ${WINGET_DIR}/${id}.yaml "\
# yaml-language-server: $schema=${schema_url}.version.${SCHEMA}.schema.json
${note}

PackageIdentifier: ${id}
PackageVersion: ${VERSION}
DefaultLocale: en-US
ManifestType: version
ManifestVersion: ${SCHEMA}
")
# Per-user, without elevation. The silent switch runs without a window; winget adds --dir for a
# chosen folder and --update for an upgrade. Exit 2 is a bad command line; setup has no other
# success code than 0.
file(WRITE ${WINGET_DIR}/${id}.installer.yaml "\
# yaml-language-server: $schema=${schema_url}.installer.${SCHEMA}.schema.json
${note}

PackageIdentifier: ${id}
PackageVersion: ${VERSION}
InstallerType: exe
Scope: user
InstallModes:
- interactive
- silent
- silentWithProgress
InstallerSwitches:
  Silent: --silent
  SilentWithProgress: --silent
  InstallLocation: --dir \"<INSTALLPATH>\"
  Upgrade: --update
ExpectedReturnCodes:
- InstallerReturnCode: 2
  ReturnResponse: invalidParameter
UpgradeBehavior: install
ReleaseDate: ${today}
AppsAndFeaturesEntries:
- DisplayName: ${AppName}
  Publisher: ${CompanyName}
  ProductCode: ${CompanyName} ${AppName}
Installers:
- Architecture: x64
  InstallerUrl: ${URL_BASE}/${out_name}
  InstallerSha256: ${sha256}
ManifestType: installer
ManifestVersion: ${SCHEMA}
")
file(WRITE ${WINGET_DIR}/${id}.locale.en-US.yaml "\
# yaml-language-server: $schema=${schema_url}.defaultLocale.${SCHEMA}.schema.json
${note}

PackageIdentifier: ${id}
PackageVersion: ${VERSION}
PackageLocale: en-US
Publisher: ${CompanyName}
PublisherUrl: ${LinkToSiteURL}
PackageName: ${AppName}
PackageUrl: ${LinkToSiteURL}
License: Proprietary
ShortDescription: Keyboard launcher - type a word, press Enter.
Description: |-
  ${AppName} is a one-window keyboard launcher. Type a word on the last line of its console and
  press Enter: built-in words are answered in the console, every other word is looked up in your
  clips file, where each word starts a program, opens an address or a document, or copies a
  stored text to the clipboard.
Moniker: ${moniker}
Tags:
- launcher
- keyboard
ManifestType: defaultLocale
ManifestVersion: ${SCHEMA}
")
