# A ctest (cmake -P): the winget manifests of the single-file installer lie in winget-pkgs' layout,
# are complete, name the file's SHA-256, the switches and exit codes setup has and the release of
# the changelog's top entry; and they say they are not publishable exactly when an address in them
# is an example one. The test passes either way and says which.
#   -DSINGLE_FILE= -DWINGET_DIR= -DMANIFEST_DIR= -DID= -DVERSION= -DCHANGELOG= -DURL_EXAMPLE=
foreach(var SINGLE_FILE WINGET_DIR MANIFEST_DIR ID VERSION CHANGELOG URL_EXAMPLE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckWinget.cmake needs -D${var}=")
  endif()
endforeach()
file(SHA256 ${SINGLE_FILE} sha256)
string(TOUPPER ${sha256} sha256)
get_filename_component(name ${SINGLE_FILE} NAME)

# manifests/<lower-case first letter>/<publisher>/<package>/<version>/<id>[.kind].yaml, and no
# other file there.
string(REPLACE "." ";" id_parts "${ID}")
list(GET id_parts 0 publisher)
list(GET id_parts 1 package)
string(SUBSTRING "${publisher}" 0 1 letter)
string(TOLOWER "${letter}" letter)
if(NOT MANIFEST_DIR STREQUAL "${WINGET_DIR}/manifests/${letter}/${publisher}/${package}/${VERSION}")
  message(FATAL_ERROR "the manifests are not in winget-pkgs' layout: ${MANIFEST_DIR}")
endif()
file(GLOB present RELATIVE ${MANIFEST_DIR} ${MANIFEST_DIR}/*)
list(SORT present)
set(expected ${ID}.installer.yaml ${ID}.locale.en-US.yaml ${ID}.yaml)
list(SORT expected)
if(NOT present STREQUAL expected)
  message(FATAL_ERROR "${MANIFEST_DIR} holds \"${present}\", not \"${expected}\"")
endif()

file(READ ${MANIFEST_DIR}/${ID}.installer.yaml installer)
file(READ ${MANIFEST_DIR}/${ID}.yaml version)
file(READ ${MANIFEST_DIR}/${ID}.locale.en-US.yaml locale)
# The changelog's top entry, read plainly: its version, its date line's day, month and year.
file(STRINGS ${CHANGELOG} top LIMIT_COUNT 1)
file(STRINGS ${CHANGELOG} dates REGEX "^ -- ")
list(GET dates 0 date_line)
string(REGEX MATCH ", +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " date_match "${date_line}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
string(FIND "JanFebMarAprMayJunJulAugSepOctNovDec" "${CMAKE_MATCH_2}" at)
math(EXPR month "${at} / 3 + 1")
string(FIND "${top}" "(${VERSION})" at)
if(at LESS 0)
  message(FATAL_ERROR "the changelog's top entry is not ${VERSION}: ${top}")
endif()
if(NOT installer MATCHES "\nReleaseDate: ${year}-0*${month}-0*${day}\n")
  message(FATAL_ERROR "ReleaseDate is not the changelog's ${date_line}:\n${installer}")
endif()
file(STRINGS ${CHANGELOG} items REGEX "^  \\* ")
list(GET items 0 first_item)
string(REGEX REPLACE "^  \\* " "  - " first_item "${first_item}")

foreach(check
    "installer|InstallerSha256: ${sha256}" "installer|InstallerType: exe" "installer|Scope: user"
    "installer|  Silent: --silent" "installer|  SilentWithProgress: --silent"
    "installer|  InstallLocation: --dir \"<INSTALLPATH>\"" "installer|  Log: --log \"<LOGPATH>\""
    "installer|  Upgrade: --update" "installer|ElevationRequirement: elevationProhibited"
    "installer|/${name}\n" "installer|ManifestType: installer"
    "installer|- InstallerReturnCode: 2\n  ReturnResponse: invalidParameter\n"
    "installer|- InstallerReturnCode: 3\n  ReturnResponse: installInProgress\n"
    "installer|- InstallerReturnCode: 4\n  ReturnResponse: fileInUse\n"
    "installer|- InstallerReturnCode: 5\n  ReturnResponse: diskFull\n"
    "installer|- InstallerReturnCode: 6\n  ReturnResponse: cancelledByUser\n"
    "version|ManifestType: version" "version|DefaultLocale: en-US"
    "version|PackageVersion: ${VERSION}\n" "locale|ManifestType: defaultLocale"
    "locale|PackageName: Kestrovane" "locale|Publisher: Morvendal"
    "locale|ReleaseNotes: |-\n${first_item}")
  string(FIND "${check}" "|" bar)
  string(SUBSTRING "${check}" 0 ${bar} file)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${check}" ${bar} -1 line)
  string(FIND "${${file}}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the ${file} manifest lacks \"${line}\":\n${${file}}")
  endif()
endforeach()
# Every file names the same schema version, 1.6.0 or newer.
foreach(text installer version locale)
  if(NOT "${${text}}" MATCHES "\nManifestVersion: ([0-9]+\\.[0-9]+\\.[0-9]+)\n")
    message(FATAL_ERROR "the ${text} manifest names no ManifestVersion")
  endif()
  if(CMAKE_MATCH_1 VERSION_LESS 1.6.0)
    message(FATAL_ERROR "the ${text} manifest has the old schema ${CMAKE_MATCH_1}")
  endif()
endforeach()

# Publishable or not: the mark and the addresses agree.
set(example FALSE)
foreach(text installer locale)
  if("${${text}}" MATCHES "Url: https?://([^/\n]+\\.)?example\\.(org|com|net)[/\n]")
    set(example TRUE)
  endif()
endforeach()
set(marked FALSE)
if(EXISTS ${WINGET_DIR}/NOT-PUBLISHABLE.txt)
  set(marked TRUE)
endif()
foreach(text installer version locale)
  string(FIND "${${text}}" "\n# NOT PUBLISHABLE" at)
  if((at LESS 0) STREQUAL marked)
    message(FATAL_ERROR "the ${text} manifest and NOT-PUBLISHABLE.txt disagree")
  endif()
endforeach()
if(NOT example STREQUAL marked)
  message(FATAL_ERROR "the manifests name example addresses: ${example}, marked so: ${marked}")
endif()
if(marked)
  file(READ ${WINGET_DIR}/NOT-PUBLISHABLE.txt why)
  message(STATUS "winget manifests of ${name}: complete, SHA-256 ${sha256}; NOT PUBLISHABLE:\n"
                 "${why}(configure with -DKV_WINGET_URL_BASE=<address>, not ${URL_EXAMPLE})")
else()
  message(STATUS "winget manifests of ${name}: complete, SHA-256 ${sha256}; publishable")
endif()
