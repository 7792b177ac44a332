# What the native build (CMakeLists.txt) and the Windows cross build (windows/CMakeLists.txt)
# share: the language level, the compiler flags and their options, and how a test program becomes
# a ctest. Both top-level projects include this file before their first target.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(KV_WERROR "Treat compiler warnings as errors" OFF)
# mingw-w64 ships no sanitizer runtimes: the instrumented builds are native only.
if(NOT WIN32)
  option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
  option(KV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
endif()

# kv_compile_flags(): our warning (and sanitizer) flags for every target of the calling folder
# and below that is added after the call, so that third-party code added before it is not held to
# them. C++ only: the cross build also compiles C and resource scripts.
function(kv_compile_flags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>)
  if(KV_WERROR)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror>)
  endif()
  if(KV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(KV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endfunction()

# kv_add_test(<name> <sources...> LIBS <libs...>): one Qt Test program, one ctest.
# Natively it runs on the offscreen platform, and a room's test finds the test kit of its
# program's test folder (the calling folder).
# On Windows it runs under Wine in the tests' prefix (KV_WINE_ENV, the "wine" fixture of
# tests/windows). There the offscreen platform plugin needs FreeType, which this Qt leaves out;
# the minimal plugin with Windows' own font database serves widgets that are never shown. It is
# chosen on the command line: Wine does not hand QT_QPA_PLATFORM on to Windows programs.
function(kv_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  if(WIN32)
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    qt_import_plugins(${name} INCLUDE Qt6::QMinimalIntegrationPlugin)
    set(platform)
    foreach(source ${T_UNPARSED_ARGUMENTS})
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(STRINGS ${source} gui REGEX "^QTEST_MAIN")
      if(gui) # a QGuiApplication test; the others take no -platform
        set(platform -platform minimal:enable_fonts)
      endif()
    endforeach()
    add_test(NAME ${name} COMMAND ${name} ${platform})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${KV_WINE_ENV}"
      FIXTURES_REQUIRED wine TIMEOUT 300)
  else()
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    # A screen as wide as a common desktop's: the window keeps to the screen it is on.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen-screen.json")
  endif()
endfunction()

# kv_add_wine_test(<name> <sources...> LIBS <libs...>): one GoogleTest program of the Windows
# OS layer, one ctest under Wine in the tests' prefix.
function(kv_add_wine_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KV_WINE_ENV}" FIXTURES_REQUIRED wine
                       TIMEOUT 300)
endfunction()

# kv_find_x_test_tools(<var>): <var> is true when the tools that drive the programs on a private
# X server are all there: Xvfb, xdotool and xclip (found as KV_XVFB, KV_XDOTOOL, KV_XCLIP).
function(kv_find_x_test_tools var)
  find_program(KV_XVFB Xvfb)
  find_program(KV_XDOTOOL xdotool)
  find_program(KV_XCLIP xclip)
  if(KV_XVFB AND KV_XDOTOOL AND KV_XCLIP)
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()
