#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# quarnel-cli batch through an overlay mount, whose merged folder shows the upper
# layer's files with their inodes on a device of its own: the batch refuses an output
# that is its input or its database seen through the other name, and leaves both as they
# were. Runs in a mount namespace of its own (unshare), so that nothing is mounted on the
# machine; skipped (77) where the system cannot make one or mount an overlay in it.
#
#     overlay_test.sh QUARNEL_CLI
set -u
cli=$1

if unshare --mount --propagation private true 2>/dev/null; then
    namespace=(unshare --mount --propagation private)
elif unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
    namespace=(unshare --user --map-root-user --mount --propagation private)
else
    echo "skipped: this system makes no mount namespace (unshare)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/lower "$work"/upper "$work"/work "$work"/merged
printf '1.0.0.0,1.0.0.255,overlay test\n' >"$work/ranges.csv"
"$cli" build "$work/ranges.csv" "$work/upper/q.dat" >/dev/null || exit 1
for i in $(seq 20000); do echo 1.0.0.1; done >"$work/upper/big.txt"
echo 1.0.0.1 >"$work/in.txt"

WORK=$work CLI=$cli "${namespace[@]}" bash -c '
    set -u
    if ! mount -t overlay overlay -o "lowerdir=$WORK/lower,upperdir=$WORK/upper,workdir=$WORK/work" "$WORK/merged" \
        2>/dev/null; then
        echo "skipped: no overlay can be mounted here"
        exit 77
    fi
    cp "$WORK/upper/q.dat" "$WORK/q.before"
    failed=0
    check() { # NAME EXPECTED_MESSAGE COMMAND...
        local name=$1 expected=$2
        shift 2
        local err
        err=$("$@" 2>&1 >/dev/null)
        local status=$?
        if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
            echo "FAIL: $name: exit $status, said: $err"
            failed=1
        fi
    }
    check "the input through the merged folder" \
        "quarnel-cli: the input file and the output file are one file seen through two mounts (the same inode, size and modification time on two devices, as an overlay shows a file) ('"'"'$WORK/upper/big.txt'"'"' and '"'"'$WORK/merged/big.txt'"'"')" \
        "$CLI" batch --db "$WORK/upper/q.dat" "$WORK/upper/big.txt" "$WORK/merged/big.txt"
    check "the database through the merged folder" \
        "quarnel-cli: the output file is the database file seen through another mount (the same inode, size and modification time on two devices, as an overlay shows a file) '"'"'$WORK/merged/q.dat'"'"'" \
        "$CLI" batch --db "$WORK/upper/q.dat" "$WORK/in.txt" "$WORK/merged/q.dat"
    lines=$(wc -l <"$WORK/upper/big.txt")
    [ "$lines" = 20000 ] || { echo "FAIL: the input holds $lines lines, not 20000"; failed=1; }
    cmp -s "$WORK/q.before" "$WORK/upper/q.dat" || { echo "FAIL: the database changed"; failed=1; }
    umount "$WORK/merged"
    exit $failed
'
status=$?
[ "$status" = 0 ] && echo "1 passed, 0 failed"
exit $status
