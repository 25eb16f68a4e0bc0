#!/bin/sh
# Checks that the comment line of a sweep's file holds each of the texts
# given: the options the sweep was run with, as the file records them.
#     expect_sweep.sh FILE TEXT...
set -eu
file=$1
shift
comment=$(sed -n 1p "$file")
for text in "$@"; do
    case $comment in
    *"$text"*) ;;
    *)
        echo "$file: its comment line lacks $text:" >&2
        echo "$comment" >&2
        exit 1
        ;;
    esac
done
