#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The Debian package, unpacked into a throwaway root (dpkg -x): the layout it installs,
# and the installed quarnel-cli run from a folder without a database, with a clean
# environment. Its compiled-in system folder is /usr/share/quarnel, outside the root, so
# the root's database is reached as the user's folder (XDG_DATA_HOME=ROOT/usr/share), and
# the run without it must name every place it looked at.
#     package_test.sh PACKAGE.deb DEMO_DATABASE
set -uo pipefail
deb=$1
demo=$2
if [[ ! -f "$deb" ]]; then
    echo "no package $deb: make package makes it"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
mkdir -p "$root" "$tmp/home" "$tmp/empty"
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

for f in usr/bin/quarnel usr/bin/quarnel-cli usr/libexec/quarnel/quarnel-launcher \
    usr/share/applications/quarnel.desktop \
    usr/share/icons/hicolor/16x16/apps/quarnel.png usr/share/icons/hicolor/32x32/apps/quarnel.png \
    usr/share/man/man1/quarnel-cli.1.gz usr/share/man/man1/quarnel.1.gz \
    usr/share/bash-completion/completions/quarnel-cli usr/share/quarnel/qqwry.dat \
    usr/share/doc/quarnel/README.md usr/share/doc/quarnel/NOTICE usr/share/doc/quarnel/copyright \
    usr/share/doc/quarnel/changelog.Debian.gz lib/systemd/system/quarnel.service; do
    [[ -f "$root/$f" ]] || fail "the package lacks /$f"
done
for f in usr/bin/quarnel usr/bin/quarnel-cli usr/libexec/quarnel/quarnel-launcher; do
    [[ -x "$root/$f" ]] || fail "/$f is not executable"
done
cmp -s "$root/usr/share/quarnel/qqwry.dat" "$demo" || fail "/usr/share/quarnel/qqwry.dat is not the demo database $demo"
grep -qx 'Exec=/usr/libexec/quarnel/quarnel-launcher' "$root/usr/share/applications/quarnel.desktop" ||
    fail "the menu entry does not run the launcher"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate --no-hints "$root/usr/share/applications/quarnel.desktop" || fail "the menu entry is not valid"
fi
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libc6* && "$depends" == *libwxgtk3.2* ]] || fail "Depends lacks the libraries: $depends"
# libmaxminddb0 is loaded only by build --input-format mmdb, so it is recommended.
[[ "$depends" != *libmaxminddb* ]] || fail "Depends names libmaxminddb, which only the MMDB import loads: $depends"
[[ $(dpkg-deb --field "$deb" Recommends) == *"libmaxminddb0 (>= "* ]] || fail "Recommends lacks libmaxminddb0"
for page in quarnel-cli quarnel; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -b -z 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "$page(1) warns: $warnings"
done

# The installed program, from an empty folder, with nothing but a home and a locale.
cli=$root/usr/bin/quarnel-cli
run() { (cd "$tmp/empty" && env -i HOME="$tmp/home" LANG=C.UTF-8 PATH=/usr/bin:/bin "$@"); }
out=$(run "$cli" lookup 8.8.8.8 2>&1)
code=$?
if [[ -f /usr/share/quarnel/qqwry.dat ]]; then
    [[ $code -eq 0 ]] || fail "with this machine's /usr/share/quarnel/qqwry.dat, lookup fails: $out"
else
    want="quarnel-cli: no database found (looked for ./qqwry.dat, $tmp/home/.local/share/quarnel/qqwry.dat, /usr/share/quarnel/qqwry.dat; name one with --db FILE or QUARNEL_DB)"
    [[ $code -eq 1 && "$out" == "$want" ]] || fail "without a database: exit $code, '$out'"
fi

expected=$(run "$cli" lookup --db "$root/usr/share/quarnel/qqwry.dat" 8.8.8.8)
[[ "$expected" == 8.8.8.8$'\t'* && "$expected" != *未知数据 ]] || fail "the demo database does not answer 8.8.8.8: $expected"
out=$(run env XDG_DATA_HOME="$root/usr/share" "$cli" lookup 8.8.8.8 2>&1)
[[ "$out" == "$expected" ]] || fail "from the user's folder: '$out', not '$expected'"
out=$(echo 8.8.8.8 | run env XDG_DATA_HOME="$root/usr/share" "$cli" lookup --json 2>&1)
[[ "$out" == '{"address":"8.8.8.8","canonical":"8.8.8.8","found":true,"country":'* ]] || fail "lookup --json: $out"
out=$(run env XDG_DATA_HOME="$root/usr/share" "$cli" info 2>&1)
[[ "$out" == *"file: $root/usr/share/quarnel/qqwry.dat"$'\n'"found by: the user's folder"* ]] || fail "info: $out"
out=$(run env QUARNEL_DB="$root/usr/share/quarnel/qqwry.dat" "$cli" verify 2>&1)
[[ "$out" == "$root/usr/share/quarnel/qqwry.dat: clean, "* ]] || fail "verify: $out"

[[ $status -eq 0 ]] && echo "package: $(basename "$deb") installs its layout and answers from a folder without a database"
exit "$status"
