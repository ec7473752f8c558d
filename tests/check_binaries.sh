#!/usr/bin/env bash
# Checks the deliverables as files: exactly the 15 exports (DLLs: ordinals 1 to 15 in
# export order), one imported library with one function, tovCpuProbe, and nothing that
# would run at load (no constructors, no thread-local callbacks).
# usage: check_binaries.sh win|linux LIBDIR LEVEL...   (linux: SOVERSION in the environment)
set -u
platform=$1 libdir=$2
shift 2
# The expected exports, "ordinal:name" in ordinal order, from the one list of them.
list=$(dirname "$0")/../frame/export_list.h
expected=$(sed -nE 's/^ *X\(([0-9]+), ([A-Za-z0-9_]+), .*/\1:\2/p' "$list" | tr '\n' ' ')
expected_names=$(for e in $expected; do echo "${e#*:}"; done)
[ -n "$expected" ] || { echo "no exports read from $list"; exit 1; }
passed=0 failed=0
check() {  # check NAME ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
  fi
}

for level in "$@"; do
  if [ "$platform" = win ]; then
    f=$libdir/tove$level.dll
    dump=$(${OBJDUMP:-i686-w64-mingw32-objdump} -p "$f")
    names=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' |
      sed -E 's/^\s+\[\s*([0-9]+)\] (.*)$/\1:\2/' | tr '\n' ' ')
    # The name table is in name order (byte order), each name with its ordinal - 1.
    want=$(for e in $expected; do printf '%d:%s\n' $((${e%%:*} - 1)) "${e#*:}"; done |
      LC_ALL=C sort -t: -k2,2 | tr '\n' ' ')
    check "$level exports by index (ordinal = index + 1)" "$names" "$want"
    check "$level ordinal base" "$(echo "$dump" | grep -c 'Export Address Table -- Ordinal Base 1')" "1"
    check "$level export count" "$(echo "$dump" | grep -cE '^\s+\[\s*[0-9]+\] \+base\[')" "$(echo $expected | wc -w)"
    dlls=$(echo "$dump" | grep -E '^\s+DLL Name:' | awk '{print $3}' | tr '\n' ' ')
    check "$level imported libraries" "$dlls" "tovcore.dll "
    funcs=$(echo "$dump" | sed -n '/DLL Name: tovcore.dll/,/^$/p' | grep -E '^\s+[0-9a-f]+\s+[0-9]+\s+\S+' |
      awk '{print $3}' | tr '\n' ' ')
    check "$level imported functions" "$funcs" "tovCpuProbe "
    check "$level TLS directory" "$(echo "$dump" | grep -E 'Thread Storage Directory' | awk '{print $3 $4}')" "0000000000000000"
    sections=$(${OBJDUMP:-i686-w64-mingw32-objdump} -h "$f" | awk '$2 ~ /^\./ {print $2}' | grep -E '^\.(CRT|tls|ctors|dtors)' | tr '\n' ' ')
    check "$level start-up sections" "$sections" ""
  else
    f=$libdir/libtove$level.so
    dyn=$(readelf -d -W "$f")
    # Versioned names: a program linked to the deliverable records its SONAME, as it records tovcore's.
    check "$level SONAME" "$(echo "$dyn" | grep SONAME | sed -E 's/.*\[(.*)\]/\1/')" "libtove$level.so.$SOVERSION"
    check "$level needed libraries" "$(echo "$dyn" | grep NEEDED | sed -E 's/.*\[(.*)\]/\1/' | tr '\n' ' ')" "libtovcore.so.$SOVERSION "
    check "$level start-up entries" "$(echo "$dyn" | grep -cE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY|TEXTREL)\)')" "0"
    check "$level binds at load" "$(echo "$dyn" | grep -c 'BIND_NOW')" "1"
    syms=$(readelf --dyn-syms -W "$f" | awk 'NR > 3 && $8 != "" {print $7, $8}')
    defined=$(echo "$syms" | awk '$1 != "UND" {print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
    check "$level exports" "$defined" "$(echo "$expected_names" | sort | tr '\n' ' ')"
    check "$level imports" "$(echo "$syms" | awk '$1 == "UND" {print $2}' | sed 's/@.*//' | tr '\n' ' ')" "tovCpuProbe "
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
