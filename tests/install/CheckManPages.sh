#!/usr/bin/env bash
# The manual page of a program names every command and option its --help names, and the other way
# round; the page renders without warnings; the shell completion, when given, offers them all.
# Usage: CheckManPages.sh PROGRAM MANPAGE [COMPLETION]
set -euo pipefail
program=$1 page=$2 completion=${3:-}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Options: a dash or two and a lower-case name, after a space, a bracket, a bar or a line start.
options() { grep -oE '(^|[[:space:][|(])--?[a-z?][a-z0-9-]*' | sed -E 's/^[[:space:][|(]//' | sort -u; }
# The page's text with troff's escapes taken out: \- is a dash, \fB and the like change fonts.
page_text() { sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\f\(..//g; s/"//g' "$page"; }

help=$("$program" --help)
help_options=$(options <<<"$help")
page_options=$(page_text | grep -v '^\.\\"' | options)
missing_in_page=$(comm -23 <(echo "$help_options") <(echo "$page_options"))
missing_in_help=$(comm -13 <(echo "$help_options") <(echo "$page_options"))
[ -z "$missing_in_page" ] || fail "options in --help but not in $page: $(echo $missing_in_page)"
[ -z "$missing_in_help" ] || fail "options in $page but not in --help: $(echo $missing_in_help)"

# Commands: the first word of each line of the help's "Commands:" block, and of each item of the
# page's COMMANDS section that is not an option.
help_commands=$(awk '/^Commands:/{on=1; next} on && /^$/{on=0} on && /^  [a-z]/{print $1}' <<<"$help" | sort -u)
page_commands=$(page_text | awk '
    /^\.SH/ {on = ($2 == "COMMANDS"); next}
    on && prev == ".TP" {sub(/^\.[A-Z]+ /, ""); if ($1 !~ /^[-.]/) print $1}
    {prev = $1}' | sort -u)
missing_in_page=$(comm -23 <(echo "$help_commands") <(echo "$page_commands"))
missing_in_help=$(comm -13 <(echo "$help_commands") <(echo "$page_commands"))
[ -z "$missing_in_page" ] || fail "commands in --help but not in $page: $(echo $missing_in_page)"
[ -z "$missing_in_help" ] || fail "commands in $page but not in --help: $(echo $missing_in_help)"

if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
fi

if [ -n "$completion" ]; then
    bash -n "$completion" || fail "$completion is not valid bash"
    offered=$(grep -oE -- '--?[a-z][a-z0-9-]*|\b[a-z]+\b' "$completion" | sort -u)
    for word in $help_options $help_commands; do
        grep -qxF -- "$word" <<<"$offered" || fail "$completion does not offer $word"
    done
fi

[ "$failed" -eq 0 ] && echo "$page and --help of $(basename "$program") name the same commands and options"
exit "$failed"
