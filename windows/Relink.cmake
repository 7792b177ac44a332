# Run with cmake -P at build time. Writes the relink archive <OUT>: the objects and our static
# libraries of each link command kept in <RECORDS> (comma-separated files, one argument a line,
# written by RecordLink.sh) under obj/, libdeflate and zlib under lib/, and relink.sh, which
# runs the same commands with every part of Qt taken from the prefix given to it instead of
# <QT_PREFIX>. Also README.txt, the notice and windows-deps.sh (how that Qt was built).
#   -DRECORDS= -DBUILD_DIR= -DQT_PREFIX= -DZIP= -DOUT= -DNOTICE= -DDEPS_SCRIPT= -DVERSION=
#   -DQT_VERSION=
foreach(var RECORDS BUILD_DIR QT_PREFIX ZIP OUT NOTICE DEPS_SCRIPT VERSION QT_VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Relink.cmake needs -D${var}=")
  endif()
endforeach()

set(stage ${OUT}.stage)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${OUT})
file(MAKE_DIRECTORY ${stage}/obj ${stage}/lib)

# Shell-quoted, so that relink.sh takes each argument as it was.
function(quoted text out)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

set(script "#!/bin/sh
# Links Kestrovane.exe, setup.exe and setup.com ${VERSION} again, against the static Qt for
# mingw-w64 in the prefix given (built as windows-deps.sh builds Qt ${QT_VERSION}).
# Usage: sh relink.sh QT_PREFIX     (CXX: the compiler driver, x86_64-w64-mingw32-g++-posix)
set -eu
[ \$# -eq 1 ] || { echo \"Usage: sh relink.sh QT_PREFIX\" >&2; exit 2; }
QT=\$(cd \"\$1\" && pwd)
cd \"\$(dirname \"\$0\")\"
: \"\${CXX:=x86_64-w64-mingw32-g++-posix}\"
mkdir -p out
")
string(REPLACE "," ";" RECORDS "${RECORDS}")
string(REGEX REPLACE "/+$" "" QT_PREFIX "${QT_PREFIX}")
foreach(record IN LISTS RECORDS)
  if(NOT EXISTS ${record})
    message(FATAL_ERROR "No link command kept in ${record}: link the program again")
  endif()
  file(STRINGS ${record} args)
  list(POP_FRONT args compiler)
  set(line "\"\$CXX\"")
  set(after_o FALSE)
  foreach(arg IN LISTS args)
    if(after_o)
      get_filename_component(name "${arg}" NAME)
      string(APPEND line " out/${name}")
      set(after_o FALSE)
      continue()
    endif()
    if(arg STREQUAL "-o")
      set(after_o TRUE)
      string(APPEND line " -o")
      continue()
    endif()
    if(arg MATCHES "^-Wl,--out-implib,")
      continue() # an import library of an executable serves nobody
    endif()
    string(REPLACE "/./" "/" path "${arg}")
    if(path MATCHES "^${QT_PREFIX}/(.*)$")
      set(rel ${CMAKE_MATCH_1})
      get_filename_component(name ${rel} NAME)
      if(name MATCHES "^lib(deflate|z)\\.a$")
        # Not Qt: shipped as linked.
        file(COPY ${path} DESTINATION ${stage}/lib)
        string(APPEND line " lib/${name}")
      else()
        quoted("${rel}" q)
        string(APPEND line " \"\$QT\"/${q}")
      endif()
    elseif(NOT IS_ABSOLUTE "${path}" AND path MATCHES "\\.(obj|res|a)$")
      if(NOT EXISTS ${BUILD_DIR}/${path})
        message(FATAL_ERROR "The link command names ${path}, which is not in ${BUILD_DIR}")
      endif()
      get_filename_component(dir ${path} DIRECTORY)
      file(COPY ${BUILD_DIR}/${path} DESTINATION ${stage}/obj/${dir})
      quoted("obj/${path}" q)
      string(APPEND line " ${q}")
    elseif(IS_ABSOLUTE "${path}")
      message(FATAL_ERROR "The link command names ${path}, outside the build and Qt")
    else()
      quoted("${arg}" q)
      string(APPEND line " ${q}")
    endif()
  endforeach()
  string(APPEND script "${line}\n")
endforeach()
string(APPEND script "echo \"Linked against \$QT: out/\"\n")
file(WRITE ${stage}/relink.sh "${script}")
file(WRITE ${stage}/README.txt "\
Kestrovane ${VERSION} for Windows: relinking against another Qt
=====================================================

The programs Kestrovane.exe, setup.exe and setup.com link Qt ${QT_VERSION} statically. This
archive lets you link them again against a Qt of your own (a modified one included), as
the GNU Lesser General Public License version 3 provides (see THIRD-PARTY-NOTICES.txt).

  obj/        the object files and static libraries of both programs, as they were linked
  lib/        libdeflate and zlib, as they were linked
  relink.sh   the link commands, with every part of Qt taken from the prefix you give
  windows-deps.sh   how the Qt of the release was built (Debian's sources, options)

On a Linux machine with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix), with a static Qt
${QT_VERSION} for mingw-w64 installed in QT_PREFIX (built with the options of windows-deps.sh, or
compatible ones: the same plugins and libraries):

  sh relink.sh QT_PREFIX

writes out/Kestrovane.exe, out/setup.exe and out/setup.com. Another compiler driver:
CXX=... sh relink.sh QT_PREFIX.
")
file(COPY ${NOTICE} ${DEPS_SCRIPT} DESTINATION ${stage})
execute_process(COMMAND ${ZIP} -q -X -r -9 ${OUT} .
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${stage})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip could not write ${OUT} (${rc})")
endif()
