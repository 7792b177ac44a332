# Authenticode signatures for the distribution's programs, made when the build is given a
# code-signing certificate and its key (scripts/windows-dist.sh passes KV_SIGN_CERT, KV_SIGN_KEY
# and KV_SIGN_TIMESTAMP of its environment; a key's password stays in KV_SIGN_PASS of the
# environment, never in the cache). Kestrovane.exe is signed before it is packed, setup.exe and
# setup.com in the distribution folder, and the single file after its payload is appended (the
# payload reader looks before the signature). Included by Dist.cmake, which uses:
#   KV_SIGN_LAUNCHER  commands that sign ${stage_full}/Kestrovane.exe (empty: not signing)
#   KV_SIGN_SETUP     commands that sign setup.exe and setup.com in ${KV_DIST_DIR}
#   KV_SIGN_SINGLE    options that make SingleFile.cmake sign the single file
set(KV_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER) for the Windows programs")
set(KV_SIGN_KEY "" CACHE FILEPATH "The certificate's private key")
set(KV_SIGN_TIMESTAMP "" CACHE STRING "RFC 3161 time-stamping server for the signatures")
set(KV_SIGN_LAUNCHER)
set(KV_SIGN_SETUP)
set(KV_SIGN_SINGLE)
if(KV_SIGN_CERT OR KV_SIGN_KEY)
  if(NOT KV_SIGN_CERT OR NOT KV_SIGN_KEY)
    message(FATAL_ERROR "Signing needs both KV_SIGN_CERT and KV_SIGN_KEY")
  endif()
  find_program(KV_OSSLSIGNCODE osslsigncode REQUIRED)
  set(sign ${CMAKE_COMMAND} -E env KV_SIGN_CERT=${KV_SIGN_CERT} KV_SIGN_KEY=${KV_SIGN_KEY}
      KV_SIGN_TIMESTAMP=${KV_SIGN_TIMESTAMP} bash ${KV_ROOT}/scripts/windows-sign.sh)
  set(KV_SIGN_LAUNCHER COMMAND ${sign} ${stage_full}/Kestrovane.exe)
  set(KV_SIGN_SETUP COMMAND ${sign} ${KV_DIST_DIR}/setup.exe ${KV_DIST_DIR}/setup.com)
  set(KV_SIGN_SINGLE -DSIGN_SCRIPT=${KV_ROOT}/scripts/windows-sign.sh -DSIGN_CERT=${KV_SIGN_CERT}
      -DSIGN_KEY=${KV_SIGN_KEY} -DSIGN_TIMESTAMP=${KV_SIGN_TIMESTAMP})
  message(STATUS "Signing the Windows programs with ${KV_SIGN_CERT}")
endif()

# Signing with a throw-away certificate, checked with osslsigncode, and the signed single file
# installed under Wine.
find_program(KV_OPENSSL openssl)
find_program(KV_OSSLSIGNCODE_TEST osslsigncode)
kv_find_x_test_tools(kv_sign_x_tools)
if(KV_OPENSSL AND KV_OSSLSIGNCODE_TEST AND kv_sign_x_tools AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_signed_single_file
    COMMAND bash ${KV_ROOT}/tests/windows/signed_single_file.sh ${KV_SINGLE_FILE} ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER})
  set_tests_properties(wine_signed_single_file PROPERTIES TIMEOUT 300 LABELS e2e)
else()
  message(STATUS "Signing test left out: it needs openssl, osslsigncode, Wine and the X test tools")
endif()
