#!/usr/bin/env bash
# The single-file installer's version resource names the product it installs, as Explorer's
# properties show it: read with icoutils' wrestool, its strings being UTF-16.
# Usage: single_file_version.sh <file.exe> <FileDescription> <ProductName> <ProductVersion> <CompanyName>
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 <file.exe> <description> <product> <version> <company>" >&2; exit 2; }
file=$1
# The strings of VS_VERSIONINFO, one a line: each name comes after a length word that decodes to
# a stray character, and its value follows it.
strings=$(wrestool -x --raw --type=version "$file" | iconv -f UTF-16LE -t UTF-8 2>/dev/null |
    tr '\0' '\n' | grep -v '^$' || true)
check() { # check <name> <value>
    grep -A1 -- "$1\$" <<<"$strings" | tail -n1 | grep -qxF "$2" ||
        { echo "FAIL: $1 is not \"$2\" in $file: $(tr '\n' '|' <<<"$strings")" >&2; exit 1; }
}
check FileDescription "$2"
check ProductName "$3"
check ProductVersion "$4"
check CompanyName "$5"
echo "ok: $2"
