# Compares the checked-in files that name a program's version with cmake/KvVersion.cmake, and
# fails naming each file that disagrees. What the build generates from the version (captions,
# --version, version resources, the winget manifests) needs no check.
# Usage: cmake -DROOT=<repository> -DLAUNCHER=<version> -DSETUP=<version> -P version_check.cmake
set(wrong)

# check(<file> <regex with one group> <expected>): the file's first match of the expression
# holds the expected version.
function(check file regex expected)
  file(STRINGS "${ROOT}/${file}" lines REGEX "${regex}")
  list(LENGTH lines n)
  if(n EQUAL 0)
    set(found "(no version found)")
  else()
    list(GET lines 0 line)
    string(REGEX REPLACE ".*${regex}.*" "\\1" found "${line}")
  endif()
  if(NOT found STREQUAL expected)
    set(wrong "${wrong}\n  ${file}: ${found} (cmake/KvVersion.cmake: ${expected})" PARENT_SCOPE)
  endif()
endfunction()

# Every match in the file holds the expected version.
function(check_all file regex expected)
  file(STRINGS "${ROOT}/${file}" lines REGEX "${regex}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*${regex}.*" "\\1" found "${line}")
    if(NOT found STREQUAL expected)
      set(wrong "${wrong}\n  ${file}: ${found} (cmake/KvVersion.cmake: ${expected})")
    endif()
  endforeach()
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()

check(windows/Setup.info "^Version=([^ ]*)$" "${LAUNCHER}")
# The newest release comes first.
check(dist/org.example.kestrovane.metainfo.xml "<release version=\"([^\"]*)\"" "${LAUNCHER}")
check(dist/deb/changelog "^kestrovane \\(([^)]*)\\)" "${LAUNCHER}")
check(dist/man/kestrovane.1 "^\\.TH .*\"Kestrovane ([^\"]*)\"" "${LAUNCHER}")
check_all(dist/man/kestrovane.1 "Kestrovane ([0-9][0-9.]*)" "${LAUNCHER}")

if(wrong)
  message(FATAL_ERROR "Files that disagree with the version:${wrong}")
endif()
message(STATUS "Every checked-in version is Kestrovane ${LAUNCHER}, setup ${SETUP}")
