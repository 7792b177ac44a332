# Writes the launcher's desktop entry with Exec = the installed link bin/kestrovane (the name a
# terminal starts too, so the window's WM_CLASS is the same either way). A path with a character
# the desktop-entry rules reserve is quoted by those rules, so that no character of the install
# prefix can add an argument: ", `, $ and \ escaped inside the quotes, then every \ doubled as a
# string value, % doubled. A plain path stays plain: checkers look for the program by it.
set(program "${CMAKE_INSTALL_PREFIX}/${KV_BIN_DIR}/kestrovane")
if(program MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
  set(KV_DESKTOP_EXEC "${program}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(KV_DESKTOP_EXEC "\"${quoted}\"")
endif()
configure_file("${KV_DESKTOP_IN}" "${KV_DESKTOP_OUT}" @ONLY)
