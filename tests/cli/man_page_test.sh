#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The manual pages render without a single warning of groff (-ww), and every option that
# `quarnel-cli --help` or `quarnel-cli COMMAND --help` lists appears in quarnel-cli(1).
#     man_page_test.sh QUARNEL_CLI PAGE.1...   (the first page is quarnel-cli(1))
set -euo pipefail
cli=$1
shift
status=0

for page in "$@"; do
    warnings=$(groff -man -Tutf8 -ww -b -z "$page" 2>&1 >/dev/null) || true
    if [[ -n "$warnings" ]]; then
        echo "FAIL: $page: groff warns:"
        echo "$warnings"
        status=1
    fi
done

# The page as text: wide lines (no option broken by a line end), no overstriking, and
# the hyphen and minus glyphs as the '-' that a user types.
text=$(groff -man -Tutf8 -rLL=300n -P-cbou "$1" 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')

helps=$("$cli" --help)
commands=$(sed -n '/^commands:$/,/^$/s/^  \([a-z]\+\) .*/\1/p' <<<"$helps")
[[ -n "$commands" ]] || { echo "FAIL: no command in quarnel-cli --help"; exit 1; }
for command in $commands; do
    helps+=$'\n'$("$cli" "$command" --help)
    grep -q "^   $command\$" <<<"$text" || { echo "FAIL: the page has no section for $command"; status=1; }
done
checked=0
# Every option, and every short one ("-j, --jobs N" in a help's rows).
shorts=$(grep -o -- '^  -[A-Za-z],' <<<"$helps" | tr -d ' ,' | sort -u)
[[ -n "$shorts" ]] || { echo "FAIL: no short option in the helps"; status=1; }
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$helps" | sort -u) -h $shorts; do
    checked=$((checked + 1))
    if ! grep -q -- "$option\\b" <<<"$text"; then
        echo "FAIL: $option, listed by --help, is not in $(basename "$1")"
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "man pages: $# rendered without warning; the $checked options of --help are in $(basename "$1")"
exit "$status"
