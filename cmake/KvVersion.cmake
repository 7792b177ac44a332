# Each program's version, written here only. The window captions, --version, the Windows version
# resources and the packages take it from these variables; the checked-in files that name a
# version (the Windows Setup.info, the AppStream release, the manual pages, the Debian changelog)
# are compared with it by the test kv_version_check (tests/package/version_check.cmake).
#   KV_LAUNCHER_VERSION  Kestrovane, the launcher (and the product the installer ships)
#   KV_SETUP_VERSION     setup, the installer
# and the file versions of their Windows version resources, which number the files themselves
# and have always counted apart from the product versions (kept as released: tools that compare
# file versions must never see one go back).
set(KV_LAUNCHER_VERSION 1.1.31)
set(KV_LAUNCHER_FILE_VERSION 1.1.0.31)
set(KV_SETUP_VERSION 2.0.9)
set(KV_SETUP_FILE_VERSION 1.0.0.30)

# The four numbers of a Windows version resource: major, minor, patch, 0.
function(kv_version_commas version out)
  string(REPLACE "." "," commas "${version}")
  string(REGEX MATCHALL "," dots "${commas}")
  list(LENGTH dots n)
  while(n LESS 3)
    string(APPEND commas ",0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "${commas}" PARENT_SCOPE)
endfunction()

# kv_program_version(<target> <version> <file version>): "ProgramVersion.h" for the target's C++
# sources and resource scripts, generated from the versions: KV_VERSION (the text, "1.1.31"),
# KV_VERSION_RC (its four numbers for a Windows version resource, 1,1,31,0), KV_FILE_VERSION_RC
# (the file version's four numbers, 1,1,0,31) and KV_VERSION_FILE (those as text, "1.1.0.31").
function(kv_program_version target version file_version)
  kv_version_commas(${version} commas)
  kv_version_commas(${file_version} file_commas)
  string(REPLACE "," "." dots "${file_commas}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_version)
  file(CONFIGURE OUTPUT ${dir}/ProgramVersion.h CONTENT
"// Generated from cmake/KvVersion.cmake: change the version there.
#pragma once
#define KV_VERSION \"${version}\"
#define KV_VERSION_RC ${commas}
#define KV_FILE_VERSION_RC ${file_commas}
#define KV_VERSION_FILE \"${dots}\"
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
