#!/bin/sh
# The files the package adds to the programs: the desktop entry and the
# AppStream metadata pass their validators, and the man page of groupsim-cli
# formats without a warning and covers every option that `--help`,
# `sweep --help` and `merge --help` name.
#     package_files_test.sh GROUPSIM_CLI SOURCE_DIR
set -eu
cli=$1
source=$2
failed=0

desktop-file-validate "$source/ui/window/share/groupsim.desktop" || failed=1
appstreamcli validate --no-net "$source"/packaging/*.metainfo.xml || failed=1

man_page=$source/packaging/groupsim-cli.1
warnings=$(groff -man -ww -z "$man_page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $man_page:"
    echo "$warnings"
    failed=1
fi
options=$({ "$cli" --help && "$cli" sweep --help && "$cli" merge --help; } | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in groupsim-cli --help" && exit 1; }
for option in $options; do
    # The man page writes each hyphen as \-.
    escaped=$(echo "$option" | sed 's/-/\\\\-/g')
    if ! grep -q -- "$escaped" "$man_page"; then
        echo "$man_page does not mention $option"
        failed=1
    fi
done
exit "$failed"
