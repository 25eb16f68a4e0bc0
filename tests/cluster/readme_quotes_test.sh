#!/bin/sh
# The README quotes the scripts that split a sweep over machines, each after
# a line "<!-- quoted from SCRIPT -->": every quote must be its script as it
# is, so that what the README shows is what the tests run.
#     readme_quotes_test.sh SOURCE_DIR SCRIPT...   (scripts relative to SOURCE_DIR)
set -eu
cd "$1"
shift
for script in "$@"; do
    quoted=$(awk -v marker="<!-- quoted from $script -->" '
        $0 == marker { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```$/ { exit }
        found == 2 { print }' README.md)
    if [ "$quoted" != "$(cat "$script")" ]; then
        echo "README.md does not quote $script as it is:" >&2
        printf '%s\n' "$quoted" | diff -u "$script" - >&2 || true
        exit 1
    fi
done
