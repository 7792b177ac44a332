# Included by SingleFile.cmake at build time: writes the winget manifests of the single file
# <OUT> into <MANIFEST_DIR> (winget-pkgs' manifests/<letter>/<publisher>/<package>/<version>/):
# version, installer and default-locale files of schema <SCHEMA>, with the file's SHA-256, the
# product's names of <DIST_DIR>/Setup.info, and ReleaseDate and ReleaseNotes of the top entry of
# the Debian changelog <CHANGELOG>, which must be the entry of <VERSION>. While an address is an
# example one (InstallerUrl from <URL_BASE>, PublisherUrl and PackageUrl from Setup.info), every
# file says it is not publishable and <WINGET_DIR>/NOT-PUBLISHABLE.txt says why.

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

# The changelog's top entry: "<package> (<version>) ...", its "  * " items (continued on lines
# indented further), and " -- <maintainer>  <day>, <dd> <Mon> <yyyy> <time> <zone>".
file(STRINGS ${CHANGELOG} changelog_lines)
set(entry_version "")
set(release_date "")
set(notes "")
foreach(line IN LISTS changelog_lines)
  if(entry_version STREQUAL "")
    if(NOT line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
      message(FATAL_ERROR "${CHANGELOG} does not begin with an entry: ${line}")
    endif()
    set(entry_version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ -- .*>  [A-Za-z]+, +([0-9]+) ([A-Za-z]+) ([0-9]+) ")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month)
    if(month LESS 0)
      message(FATAL_ERROR "${CHANGELOG}: no month in \"${line}\"")
    endif()
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_1}")
    string(LENGTH "${month}" n)
    if(n EQUAL 1)
      set(month 0${month})
    endif()
    string(LENGTH "${day}" n)
    if(n EQUAL 1)
      set(day 0${day})
    endif()
    set(release_date "${CMAKE_MATCH_3}-${month}-${day}")
    break()
  elseif(line MATCHES "^  \\* (.*)$")
    string(APPEND notes "\n  - ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$")
    string(APPEND notes " ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT entry_version STREQUAL VERSION)
  message(FATAL_ERROR "The top entry of ${CHANGELOG} is ${entry_version}, not ${VERSION}")
endif()
if(release_date STREQUAL "" OR notes STREQUAL "")
  message(FATAL_ERROR "The top entry of ${CHANGELOG} has no items or no date line")
endif()

# Addresses of the domains kept for examples (RFC 2606) cannot be published.
set(not_publishable "")
foreach(pair "InstallerUrl|${URL_BASE}" "PublisherUrl, PackageUrl|${LinkToSiteURL}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 fields)
  list(GET pair 1 address)
  if(address MATCHES "^[a-z]+://([^/:]+\\.)?(example\\.(org|com|net)|[^/:]+\\.example)([/:]|$)")
    string(APPEND not_publishable "${fields}: ${address} is an example address\n")
  endif()
endforeach()

file(SHA256 ${OUT} sha256)
string(TOUPPER ${sha256} sha256)
get_filename_component(out_name ${OUT} NAME)
string(REGEX REPLACE "[^A-Za-z0-9]" "" id_company "${CompanyName}")
string(REGEX REPLACE "[^A-Za-z0-9]" "" id_app "${AppName}")
set(id "${id_company}.${id_app}")
string(TOLOWER "${id_app}" moniker)
set(note "# Written by the build; the installer is published at ${URL_BASE}.")
if(NOT not_publishable STREQUAL "")
  string(REPLACE "\n" "\n# " reasons "${not_publishable}")
  string(REGEX REPLACE "\n# $" "" reasons "${reasons}")
  string(APPEND note "\n# NOT PUBLISHABLE (set KV_WINGET_URL_BASE and Setup.info's LinkToSiteURL):\n"
         "# ${reasons}")
endif()
set(schema_url "https://aka.ms/winget-manifest")

file(REMOVE_RECURSE ${WINGET_DIR})
file(MAKE_DIRECTORY ${MANIFEST_DIR})
if(NOT not_publishable STREQUAL "")
  file(WRITE ${WINGET_DIR}/NOT-PUBLISHABLE.txt "${not_publishable}")
  message(WARNING "The winget manifests in ${MANIFEST_DIR} are not publishable:\n"
                  "${not_publishable}")
endif()
file(WRITE ${MANIFEST_DIR}/${id}.yaml "\
# yaml-language-server: $schema=${schema_url}.version.${SCHEMA}.schema.json
${note}

PackageIdentifier: ${id}
PackageVersion: ${VERSION}
DefaultLocale: en-US
ManifestType: version
ManifestVersion: ${SCHEMA}
")
# Per-user, without elevation (an elevated run would install into the administrator's profile).
# The silent switch runs without a window; winget adds --dir for a chosen folder, --update for an
# upgrade and --log for its log. setup's exit codes other than 0 (done) and 1 (failed) say what
# winget can tell the user (README, "Exit status").
file(WRITE ${MANIFEST_DIR}/${id}.installer.yaml "\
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
  Log: --log \"<LOGPATH>\"
  Upgrade: --update
ExpectedReturnCodes:
- InstallerReturnCode: 2
  ReturnResponse: invalidParameter
- InstallerReturnCode: 3
  ReturnResponse: installInProgress
- InstallerReturnCode: 4
  ReturnResponse: fileInUse
- InstallerReturnCode: 5
  ReturnResponse: diskFull
- InstallerReturnCode: 6
  ReturnResponse: cancelledByUser
UpgradeBehavior: install
ElevationRequirement: elevationProhibited
ReleaseDate: ${release_date}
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
file(WRITE ${MANIFEST_DIR}/${id}.locale.en-US.yaml "\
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
ReleaseNotes: |-${notes}
ManifestType: defaultLocale
ManifestVersion: ${SCHEMA}
")
