#!/bin/sh
# Prints PATH less the directories that hold a groupsim-cli, so that a test
# knows which groupsim-cli the scripts find.
set -eu
kept=""
set -f
IFS=:
for entry in $PATH; do
    [ -x "$entry/groupsim-cli" ] || kept=${kept:+$kept:}$entry
done
echo "$kept"
