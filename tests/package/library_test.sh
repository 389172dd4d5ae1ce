#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The C library's packages, unpacked with quarnel's into a throwaway root (dpkg -x): the
# layout, the exports of libquarnel.so.1 (nm -D: only quarnel_*, all at QUARNEL_1.0, and
# nothing that writes to a stream or ends the process), and the example of the installed
# docs/library.md built against the root twice, through pkg-config and through
# find_package(Quarnel), and run: each answers as the installed quarnel-cli does.
#     library_test.sh QUARNEL.deb LIBQUARNEL1.deb LIBQUARNEL-DEV.deb
set -uo pipefail
for deb in "$@"; do
    if [[ ! -f "$deb" ]]; then
        echo "no package $deb: make package makes it"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
mkdir -p "$root"
for deb in "$@"; do
    dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x $deb"; exit 1; }
done
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=usr/lib/$arch
for f in "$libdir/libquarnel.so.1.0.0" usr/share/doc/libquarnel1/copyright usr/share/doc/libquarnel1/changelog.Debian.gz \
    usr/include/quarnel.h "$libdir/pkgconfig/quarnel.pc" "$libdir/cmake/Quarnel/QuarnelConfig.cmake" \
    "$libdir/cmake/Quarnel/QuarnelConfigVersion.cmake" usr/share/doc/libquarnel-dev/library.md \
    usr/share/doc/libquarnel-dev/copyright; do
    [[ -f "$root/$f" ]] || fail "the packages lack /$f"
done
[[ "$(readlink "$root/$libdir/libquarnel.so.1")" == libquarnel.so.1.0.0 ]] || fail "libquarnel.so.1 is no link to the library"
[[ "$(readlink "$root/$libdir/libquarnel.so")" == libquarnel.so.1 ]] || fail "libquarnel.so is no link to libquarnel.so.1"
dpkg-deb -c "$2" | grep -q 'libquarnel\.so$' && fail "libquarnel1 carries the link for building"
dpkg-deb -c "$1" | grep -q 'libquarnel' && fail "quarnel carries the library"
lib=$root/$libdir/libquarnel.so.1
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" == libquarnel.so.1 ]] || fail "the soname is '$soname'"

# Every export is a quarnel_ function at QUARNEL_1.0 (beside the version's own symbol).
exports=$(nm -D --defined-only "$lib" | awk '{print $3}')
others=$(grep -Ev '^(quarnel_[a-z_]+@@QUARNEL_1\.0|QUARNEL_1\.0)$' <<<"$exports")
[[ -z "$others" ]] || fail "exports besides quarnel_*@@QUARNEL_1.0: $others"
for f in open open_memory close lookup lookup_text lookup_many db_path db_entries db_memory strerror version; do
    grep -qx "quarnel_$f@@QUARNEL_1.0" <<<"$exports" || fail "quarnel_$f is not exported at QUARNEL_1.0"
done
streams=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' |
    grep -Ex '(printf|fprintf|vfprintf|puts|fputs|fputc|putchar|fwrite|perror|write|exit|_exit|_Exit|abort|__assert_fail|stdout|stderr)' || true)
[[ -z "$streams" ]] || fail "the library calls what writes to a stream or ends the process: $streams"

# The example of the installed manual: the first C block and the first CMake block.
doc=$root/usr/share/doc/libquarnel-dev/library.md
src=$tmp/where
mkdir -p "$src"
awk '/^```c$/ {on = 1; next} /^```$/ && on {exit} on' "$doc" >"$src/where.c"
awk '/^```cmake$/ {on = 1; next} /^```$/ && on {exit} on' "$doc" >"$src/CMakeLists.txt"
[[ -s "$src/where.c" && -s "$src/CMakeLists.txt" ]] || fail "library.md holds no C example and CMake project"

# Once through pkg-config, the prefix moved into the root.
pc() {
    PKG_CONFIG_PATH=$root/$libdir/pkgconfig pkg-config --define-variable=prefix="$root/usr" "$@" quarnel
}
[[ "$(pc --modversion)" == 1.0.0.1 ]] || fail "pkg-config gives version '$(pc --modversion)'"
# shellcheck disable=SC2046 # pkg-config's flags are several words
cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$tmp/where-pc" "$src/where.c" $(pc --cflags --libs) \
    -Wl,-rpath,"$root/$libdir" || fail "the example does not build through pkg-config"
# Once through find_package(Quarnel).
cmake -S "$src" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_C_FLAGS="-std=c99 -Wall -Wextra -Werror" \
    >"$tmp/cmake.log" 2>&1 && cmake --build "$tmp/build" >>"$tmp/cmake.log" 2>&1 ||
    { cat "$tmp/cmake.log"; fail "the example does not build through find_package(Quarnel)"; }

# Both answer as the installed quarnel-cli, from the root's demo database.
db=$root/usr/share/quarnel/qqwry.dat
addresses=(1.0.0.1 8.8.8.8 010.0.0.1 0.0.0.0 255.255.255.255 "not an address" 1.2.3.4)
run() { env -i LANG=C.UTF-8 PATH=/usr/bin:/bin QUARNEL_DB="$db" "$@"; }
expected=$(run "$root/usr/bin/quarnel-cli" lookup --encoding utf-8 "${addresses[@]}")
for where in "$tmp/where-pc" "$tmp/build/where"; do
    [[ -x "$where" ]] || continue
    out=$(run "$where" "${addresses[@]}" 2>/dev/null)
    [[ "$out" == "$expected" ]] || fail "$(basename "$where") answers '$out', quarnel-cli '$expected'"
    ldd "$where" | grep -q "$root/$libdir/libquarnel.so.1" || fail "$(basename "$where") does not load the root's library"
done

[[ $status -eq 0 ]] && echo "package: libquarnel1 and libquarnel-dev export only quarnel_* at QUARNEL_1.0, and the manual's example builds both ways and answers as quarnel-cli"
exit "$status"
