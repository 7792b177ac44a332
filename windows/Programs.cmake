# Both programs, built from the same sources and CMake files as on Linux against static Qt,
# libzip and libdeflate for mingw-w64 (scripts/windows-deps.sh). Configured with Qt's
# qt.toolchain.cmake, which chain-loads cmake/mingw-w64-x86_64.cmake.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)
if(NOT QT_FEATURE_static)
  message(FATAL_ERROR "Qt for Windows must be a static build: the programs ship without DLLs")
endif()

# libzip and libdeflate live in Qt's prefix; only their .pc files there may be found.
set(KV_MINGW_PREFIX ${QT6_INSTALL_PREFIX})
# Release programs without symbols: each is one static executable.
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")
set(ENV{PKG_CONFIG_LIBDIR} ${KV_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# The static zlib of the prefix: mingw-w64's import library would make the programs want
# zlib1.dll.
set(ZLIB_LIBRARY ${KV_MINGW_PREFIX}/lib/libz.a CACHE FILEPATH "Static zlib for Windows" FORCE)
set(ZLIB_INCLUDE_DIR ${KV_MINGW_PREFIX}/include CACHE PATH "zlib headers for Windows" FORCE)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

add_subdirectory(${KV_ROOT}/shared shared)
add_subdirectory(${KV_ROOT}/launcher launcher)
add_subdirectory(${KV_ROOT}/installer installer)

# The Qt Test suites that do not depend on the desktop, under Wine (kv_add_test of
# cmake/KvCommon.cmake).
# (The error report's test forks a child: POSIX only.)
kv_add_test(tst_inifile ${KV_ROOT}/tests/shared/tst_inifile.cpp LIBS kv_core)
kv_add_test(tst_textfile ${KV_ROOT}/tests/shared/tst_textfile.cpp LIBS kv_core)
kv_add_test(tst_linemodel ${KV_ROOT}/tests/launcher/console/tst_linemodel.cpp LIBS launcher_core)
kv_add_test(tst_ranking ${KV_ROOT}/tests/launcher/catalog/tst_ranking.cpp LIBS launcher_core)
kv_add_test(tst_usecounts ${KV_ROOT}/tests/launcher/catalog/tst_usecounts.cpp LIBS launcher_core)
kv_add_test(tst_desktopentries ${KV_ROOT}/tests/launcher/catalog/tst_desktopentries.cpp LIBS launcher_core)
kv_add_test(tst_startmenu ${KV_ROOT}/tests/launcher/catalog/tst_startmenu.cpp LIBS launcher_core)
# The Start menu read through the shell, and a program started from it.
kv_add_test(tst_startmenufolders ${KV_ROOT}/tests/launcher/catalog/windows/tst_startmenufolders.cpp LIBS launcher_core)
add_subdirectory(${KV_ROOT}/tests/installer/unzip tests/installer/unzip)
kv_add_test(tst_setupdefaults ${KV_ROOT}/tests/installer/setupinfo/tst_setupdefaults.cpp LIBS installer_core)
kv_add_test(tst_slashswitches ${KV_ROOT}/tests/installer/cli/tst_slashswitches.cpp LIBS installer_core)
kv_add_test(tst_appsentry ${KV_ROOT}/tests/installer/uninstall/tst_appsentry.cpp LIBS installer_core)
kv_add_test(tst_runlock ${KV_ROOT}/tests/installer/run/tst_runlock.cpp LIBS installer_core)
include(Dist.cmake)

# The distribution under Wine from end to end, on a private X server (Xvfb, xdotool, xclip). The
# screenshots it takes are the README's (docs/windows-*.png).
kv_find_x_test_tools(x_tools)
if(x_tools AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_dist_e2e
    COMMAND bash ${KV_ROOT}/tests/windows/wine_dist_e2e.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(wine_dist_e2e PROPERTIES TIMEOUT 300 LABELS e2e)
  # The single file alone in an empty folder: silent install, uninstall, the wizard.
  add_test(NAME wine_single_file_e2e
    COMMAND bash ${KV_ROOT}/tests/windows/wine_single_file_e2e.sh ${KV_SINGLE_FILE} ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(wine_single_file_e2e PROPERTIES TIMEOUT 300 LABELS e2e)
  # The same as the Wine user "Jörg", from and into folders outside every ANSI code page.
  add_test(NAME wine_unicode_e2e
    COMMAND bash ${KV_ROOT}/tests/windows/wine_unicode_e2e.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER})
  set_tests_properties(wine_unicode_e2e PROPERTIES TIMEOUT 600 LABELS e2e)
  # And as "Ꮶira", a name of Cherokee letters, which no code page of Windows holds.
  add_test(NAME wine_unicode_e2e_kira
    COMMAND bash ${KV_ROOT}/tests/windows/wine_unicode_e2e.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER} Ꮶira)
  set_tests_properties(wine_unicode_e2e_kira PROPERTIES TIMEOUT 600 LABELS e2e)
  # The launcher at the end of the session: WM_QUERYENDSESSION and WM_ENDSESSION from wineboot.
  add_test(NAME wine_end_session
    COMMAND bash ${KV_ROOT}/tests/windows/wine_end_session.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER})
  set_tests_properties(wine_end_session PROPERTIES TIMEOUT 300 LABELS e2e)
  # The one name rule through setup's silent runs, as "Jörg": --check against the install, ./
  # names, Keep= in any letter case, backups the archive brings.
  add_test(NAME wine_names_e2e
    COMMAND bash ${KV_ROOT}/tests/windows/wine_names_e2e.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER})
  set_tests_properties(wine_names_e2e PROPERTIES TIMEOUT 300 LABELS e2e)
else()
  message(STATUS "Windows end-to-end test left out: it needs Wine, xvfb, xdotool and xclip")
endif()

# The install folder checked as Windows checks names, %TEMP% expanded, and the Run value of the
# start at login made and removed.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_folder_rules
    COMMAND bash ${KV_ROOT}/tests/windows/wine_folder_rules.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER})
  set_tests_properties(wine_folder_rules PROPERTIES TIMEOUT 300)
endif()

# A file of the install held by another program: the silent update refuses before any change.
add_executable(kv_hold_file ${KV_ROOT}/tests/windows/HoldFile.cpp)
target_link_libraries(kv_hold_file PRIVATE shell32)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_file_in_use
    COMMAND bash ${KV_ROOT}/tests/windows/wine_file_in_use.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER} $<TARGET_FILE:kv_hold_file>)
  set_tests_properties(wine_file_in_use PROPERTIES TIMEOUT 300)
  # A program of the install that runs during an update: set aside, then removed by later runs.
  add_test(NAME wine_running_image
    COMMAND bash ${KV_ROOT}/tests/windows/wine_running_image.sh ${KV_DIST_DIR}
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${KV_WINESERVER} $<TARGET_FILE:kv_hold_file>)
  set_tests_properties(wine_running_image PROPERTIES TIMEOUT 300)
endif()

# The unpacker meets links made from the Linux side.
add_executable(kv_unzip_probe ${KV_ROOT}/tests/windows/UnzipProbe.cpp)
target_link_libraries(kv_unzip_probe PRIVATE installer_unzipper)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_unzip_links
    COMMAND bash ${KV_ROOT}/tests/windows/wine_unzip_links.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:kv_unzip_probe>)
  set_tests_properties(wine_unzip_links PROPERTIES ENVIRONMENT "${KV_WINE_ENV}"
                       FIXTURES_REQUIRED wine TIMEOUT 120)
endif()
