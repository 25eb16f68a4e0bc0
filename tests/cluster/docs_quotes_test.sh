#!/bin/sh
# A document quotes the scripts that split a sweep over machines, each after
# a line "<!-- quoted from SCRIPT -->": every quote must be its script as it
# is, so that what the document shows is what the tests run.
#     docs_quotes_test.sh SOURCE_DIR DOCUMENT SCRIPT...   (relative to SOURCE_DIR)
set -eu
cd "$1"
document=$2
shift 2
for script in "$@"; do
    quoted=$(awk -v marker="<!-- quoted from $script -->" '
        $0 == marker { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```$/ { exit }
        found == 2 { print }' "$document")
    if [ "$quoted" != "$(cat "$script")" ]; then
        echo "$document does not quote $script as it is:" >&2
        printf '%s\n' "$quoted" | diff -u "$script" - >&2 || true
        exit 1
    fi
done
