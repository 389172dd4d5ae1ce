#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The bash completion of quarnel-cli: commands, each command's options, the encodings,
# and file names where a file goes (nothing where a number, an address or a listening
# address goes).
#     completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
export LC_ALL=C # the sort of the offers below
# shellcheck source=/dev/null
source "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/qqwry.dat" "$dir/query.txt"
mkdir "$dir/sub"
status=0

# What completing the last of the words offers, sorted, on one line.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quarnel_cli quarnel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    if [[ "$got" != "$want" ]]; then
        echo "FAIL: quarnel-cli ${*:2} offers '$got', not '$want'"
        status=1
    fi
}

expect "--help --version batch build dump export filter info lookup serve verify" quarnel-cli ""
expect "lookup" quarnel-cli lo
expect "--db --encoding --help --json" quarnel-cli lookup --
expect "--db --encoding --help --jobs --progress" quarnel-cli batch --
expect "--allow-control-characters --area-field --country-field --from-encoding --help --input-format --replace --replace-unmappable" quarnel-cli build --
expect "csv mmdb" quarnel-cli build --input-format ""
expect "" quarnel-cli build --country-field ""
expect "--db --format --help --replace" quarnel-cli export --
expect "--db --help" quarnel-cli verify ""
expect "gbk utf-8" quarnel-cli lookup --encoding ""
expect "utf-8" quarnel-cli dump --encoding u
expect "utf-8" quarnel-cli filter --encoding = u
expect "gbk utf-8" quarnel-cli info --encoding =
expect "utf-8" quarnel-cli lookup --encoding=u
expect "gbk" quarnel-cli build --from-encoding g
expect "" quarnel-cli build --db
expect "" quarnel-cli batch --jobs ""
expect "" quarnel-cli serve --listen ""
expect "$dir/qqwry.dat $dir/query.txt" quarnel-cli lookup --db "$dir/q"
expect "$dir/qqwry.dat" quarnel-cli info --db="$dir/qq"
expect "$dir/qqwry.dat $dir/query.txt $dir/sub" quarnel-cli batch --progress "$dir/"
expect "$dir/query.txt" quarnel-cli build "$dir/qu"
expect "--db --encoding --help --json" quarnel-cli lookup ""
expect "" quarnel-cli frobnicate --
# Short options: offered once a '-' is typed, their values as the long ones'.
expect "--help --version -V -h" quarnel-cli -
expect "--db --encoding --help --jobs --progress -h -j" quarnel-cli batch -
expect "-j" quarnel-cli batch -j
expect "" quarnel-cli batch -j ""
expect "$dir/qqwry.dat $dir/query.txt $dir/sub" quarnel-cli batch -j 2 "$dir/"

[[ $status -eq 0 ]] && echo "bash completion: every case offers what it should"
exit "$status"
