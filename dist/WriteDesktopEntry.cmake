# Writes the launcher's desktop entry with Exec = the installed link bin/kestrovane (the name a
# terminal starts too, so the window's WM_CLASS is the same either way), quoted by the
# desktop-entry rules so that no character of the install prefix can add an argument:
# ", `, $ and \ escaped inside the quotes, then every \ doubled as a string value, % doubled.
set(program "${CMAKE_INSTALL_PREFIX}/${KV_BIN_DIR}/kestrovane")
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(KV_DESKTOP_EXEC "\"${quoted}\"")
configure_file("${KV_DESKTOP_IN}" "${KV_DESKTOP_OUT}" @ONLY)
