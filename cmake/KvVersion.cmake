# Each program's version, written here only. The window captions, --version, the Windows version
# resources and the packages take it from these variables; the checked-in files that name a
# version (the Windows Setup.info, the AppStream release, the manual pages, the Debian changelog)
# are compared with it by the test kv_version_check (tests/package/version_check.cmake).
#   KV_LAUNCHER_VERSION  Kestrovane, the launcher (and the product the installer ships)
#   KV_SETUP_VERSION     setup, the installer
set(KV_LAUNCHER_VERSION 1.1.31)
set(KV_SETUP_VERSION 2.0.9)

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

# kv_program_version(<target> <version>): "ProgramVersion.h" for the target's C++ sources and
# resource scripts, generated from the version: KV_VERSION (the text, "1.1.31"), KV_VERSION_RC
# (the four numbers of a Windows version resource, 1,1,31,0) and KV_VERSION_FILE (those four as
# text, "1.1.31.0").
function(kv_program_version target version)
  kv_version_commas(${version} commas)
  string(REPLACE "," "." dots "${commas}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_version)
  file(CONFIGURE OUTPUT ${dir}/ProgramVersion.h CONTENT
"// Generated from cmake/KvVersion.cmake: change the version there.
#pragma once
#define KV_VERSION \"${version}\"
#define KV_VERSION_RC ${commas}
#define KV_VERSION_FILE \"${dots}\"
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
