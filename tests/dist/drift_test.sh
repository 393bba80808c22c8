#!/usr/bin/env bash
# Keeps the manual pages and the bash completion true to the programs: the verbs and options that
# `tessaly-cli --help` and `tessaly-cli VERB --help` list must be exactly those the manual page
# describes and the completion offers, the exit codes of `tessaly-cli --help` those of the page's
# EXIT STATUS, and the options `tessaly --help` names those of its page.
# The pages and the AppStream metainfo name the version tessaly-cli --version prints.
# Usage: drift_test.sh TESSALY_CLI CLI_MANPAGE COMPLETION [TESSALY WINDOW_MANPAGE METAINFO]
set -uo pipefail
cli=$1 cli_man=$2 completion=$3 window=${4:-} window_man=${5:-} metainfo=${6:-}
failures=0

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

# What the program says against what a file says, or one line saying how they differ.
same() {  # same WHAT FROM-PROGRAM FILE-NAME FROM-FILE
    if [ "$2" != "$4" ]; then
        echo "FAILED: $1: the program says [$2], $3 has [$4]"
        failures=$((failures + 1))
    fi
}

# Subcommands from a CLI11 help text: the first word of each line of the "Subcommands:" block.
help_verbs() { awk '/^Subcommands:/ {on = 1; next} /^[^ ]/ {on = 0} on && /^  [a-z]/ {print $1}' | sorted; }
# Option names from a CLI11 help text: lines "  -o,--output TEXT  ..." give "-o --output".
help_options() { sed -nE 's/^  (-[^ ]+).*/\1/p' | tr ',' '\n' | sorted; }

# Option names in the tag lines (the line after .TP) of one section or subsection of a page.
# SECTION is a .SH name; SUB is a .SS name, or empty for the text before the first .SS.
man_options() {  # man_options PAGE SECTION SUB
    sed 's/\\-/-/g' "$1" | awk -v section="$2" -v subsection="$3" '
        /^\.SH / {sh = $0; sub(/^\.SH +"?/, "", sh); sub(/"$/, "", sh); ss = ""; tag = 0; next}
        /^\.SS / {ss = $0; sub(/^\.SS +"?/, "", ss); sub(/"$/, "", ss); tag = 0; next}
        /^\.TP/ {tag = 1; next}
        tag {tag = 0; if (sh == section && ss == subsection) print}' |
        grep -oE '(^|[ "])--?[A-Za-z][A-Za-z0-9-]*' | tr -d ' "' | sorted
}
man_verbs() {  # the .SS names under COMMANDS
    sed 's/\\-/-/g' "$1" | awk '/^\.SH / {on = ($2 == "COMMANDS")} on && /^\.SS / {print $2}' | tr -d '"' | sorted
}

# Every code a list of exit codes covers, ranges ("20-29", "10\(en18") spelt out.
expand_codes() {
    sed 's/\\(en/-/g' | tr ' ' '\n' | awk -F- 'NF == 2 {for (i = $1; i <= $2; i++) print i; next} NF == 1 && $1 != "" {print $1}' |
        sort -n -u | tr '\n' ' ' | sed 's/ $//'
}
# From a help text: the first word of each line of the "Exit codes:" block.
help_codes() { awk '/^Exit codes:/ {on = 1; next} /^[^ ]/ {on = 0} on && /^  [0-9]/ {print $1}' | expand_codes; }
# From a page: the tag lines of EXIT STATUS.
man_codes() {
    awk '/^\.SH / {on = ($0 ~ /EXIT STATUS/); tag = 0; next} /^\.TP/ {tag = 1; next}
         tag && on {tag = 0; sub(/^\.B +/, ""); print}' "$1" | expand_codes
}

# What the completion offers for the words typed so far (the last one being completed).
complete_words() {
    bash -c '
        source "$1"; shift
        registered=$(complete -p tessaly-cli) || exit 1
        fn=${registered##*-F }; fn=${fn%% *}
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
        "$fn" tessaly-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' complete_words "$completion" "$@" | tr '\n' ' ' | sorted
}

# The library is made unloadable: help must not need it.
run_cli() { TESSALY_USB_LIBRARY=/nonexistent/libusb.so "$cli" "$@"; }

top_help=$(run_cli --help) || { echo "FAILED: tessaly-cli --help"; exit 1; }
verbs=$(help_verbs <<<"$top_help")
[ -n "$verbs" ] || { echo "FAILED: no verbs found in tessaly-cli --help:"; echo "$top_help"; exit 1; }
global=$(help_options <<<"$top_help")
same "exit codes" "$(help_codes <<<"$top_help")" "the manual page (EXIT STATUS)" "$(man_codes "$cli_man")"

same "verbs" "$verbs" "the manual page" "$(man_verbs "$cli_man")"
same "verbs" "$verbs" "the completion" "$(complete_words tessaly-cli '')"
same "options of tessaly-cli" "$global" "the manual page (OPTIONS)" "$(man_options "$cli_man" OPTIONS '')"
same "options of tessaly-cli" "$global" "the completion" "$(complete_words tessaly-cli -)"
for verb in $verbs; do
    options=$(run_cli "$verb" --help | help_options)
    same "options of $verb" "$options" "the manual page (COMMANDS, $verb)" "$(man_options "$cli_man" COMMANDS "$verb")"
    same "options of $verb" "$options" "the completion" "$(complete_words tessaly-cli "$verb" -)"
done

version=$(run_cli --version | sed -n 's/^tessaly-cli //p')
same "version" "$version" "the manual page" "$(sed -nE 's/^\.TH .*"Tessaly ([^"]*)".*/\1/p' "$cli_man")"
if [ -n "$window" ]; then
    same "version" "$version" "the window's manual page" "$(sed -nE 's/^\.TH .*"Tessaly ([^"]*)".*/\1/p' "$window_man")"
    # The newest release comes first.
    same "version" "$version" "the metainfo's newest release" \
        "$(grep -m1 -oE '<release version="[^"]*"' "$metainfo" | sed -E 's/.*"(.*)"/\1/')"

    # Its help is free text: compare the long options it names.
    long() { grep -oE -- '--[A-Za-z][A-Za-z0-9-]*' | sorted; }
    same "long options of tessaly" "$("$window" --help | long)" "its manual page (OPTIONS)" \
        "$(man_options "$window_man" OPTIONS '' | tr ' ' '\n' | long)"
fi

if ((failures)); then
    echo "Bring the manual pages, the completion and the metainfo in dist/ in line with the programs."
    exit 1
fi
echo "manual pages and completion agree with --help: verbs $verbs"
