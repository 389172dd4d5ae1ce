#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The package's systemd unit: shipped, not enabled by any maintainer script, valid for
# systemd-analyze verify (run against the package's own quarnel-cli, unpacked into a
# throwaway root), and rated 2.0 or below by systemd-analyze security.
#     service_unit_test.sh PACKAGE.deb
set -uo pipefail
deb=$1
if [[ ! -f "$deb" ]]; then
    echo "no package $deb: make package makes it"
    exit 77
fi
if ! command -v systemd-analyze >/dev/null; then
    echo "no systemd-analyze"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp/root" || { echo "FAIL: dpkg -x"; exit 1; }
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

unit=$tmp/root/lib/systemd/system/quarnel.service
[[ -f "$unit" ]] || { echo "FAIL: the package lacks /lib/systemd/system/quarnel.service"; exit 1; }
grep -qx 'ExecStart=/usr/bin/quarnel-cli serve --listen 127.0.0.1:8080' "$unit" || fail "ExecStart is not the installed quarnel-cli on loopback"
grep -qx 'Environment=QUARNEL_DB=/usr/share/quarnel/qqwry.dat' "$unit" || fail "the unit does not name the demo database"
grep -qx 'Type=notify' "$unit" || fail "the unit is not Type=notify"
# Nothing enables or starts it at install time: no maintainer script at all.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|preinst|prerm|postrm' || true)
[[ -z "$scripts" ]] || fail "the package has maintainer scripts: $scripts"

# verify runs the unit's commands' checks: against the package's program, not the machine's.
mkdir -p "$tmp/units"
sed "s|/usr/bin/quarnel-cli|$tmp/root/usr/bin/quarnel-cli|g" "$unit" >"$tmp/units/quarnel.service"
out=$(systemd-analyze verify --man=no "$tmp/units/quarnel.service" 2>&1) || fail "systemd-analyze verify: $out"
[[ -z "$out" ]] || fail "systemd-analyze verify warns: $out"

rating=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1 | sed -n 's/.*Overall exposure level for quarnel.service: \([0-9.]*\).*/\1/p')
if [[ -z "$rating" ]]; then
    fail "systemd-analyze security gave no rating"
elif ! awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }'; then
    fail "systemd-analyze security rates the unit $rating, above 2.0"
fi

[[ $status -eq 0 ]] && echo "package: quarnel.service is valid, not enabled at install, and rated $rating"
exit "$status"
