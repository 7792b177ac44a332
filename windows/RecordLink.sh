#!/bin/sh
# The linker launcher of the shipped programs: keeps the link command, one argument a line, in
# the file $1, then links. Relink.cmake turns the kept commands into the relink archive.
out=$1
shift
printf '%s\n' "$@" >"$out.new" && mv "$out.new" "$out" || exit 1
exec "$@"
