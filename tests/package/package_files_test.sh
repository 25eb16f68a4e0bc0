#!/bin/sh
# The files the package adds to the programs: the desktop entry and the
# AppStream metadata pass their validators, and the man page of groupsim-cli,
# as the build writes it, formats without a warning and gives every option
# that `--help`, `sweep --help` and `merge --help` name, with what it takes.
#     package_files_test.sh GROUPSIM_CLI SOURCE_DIR PACKAGING_BUILD_DIR
set -eu
cli=$1
source=$2
built=$3
failed=0

desktop-file-validate "$source/ui/window/share/groupsim.desktop" || failed=1
appstreamcli validate --no-net "$source"/packaging/*.metainfo.xml || failed=1

man_page=$built/groupsim-cli.1
warnings=$(groff -man -ww -z "$man_page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $man_page:"
    echo "$warnings"
    failed=1
fi
help=$({ "$cli" --help && "$cli" sweep --help && "$cli" merge --help; })
options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in groupsim-cli --help" && exit 1; }
for option in $options; do
    # The man page writes each hyphen as \-.
    escaped=$(echo "$option" | sed 's/-/\\\\-/g')
    if ! grep -q -- "$escaped" "$man_page"; then
        echo "$man_page does not mention $option"
        failed=1
    fi
done
# As a reader sees it: each option that --help shows with its value, e.g.
# "--world WxH", is given so on the formatted page.
formatted=$(groff -man -Tascii "$man_page" | col -b | tr -s ' \t\n' '   ')
echo "$help" | grep -oE '^  --[a-z-]+ [A-Z][A-Za-z/]*' | sed 's/^  //' | sort -u | while read -r usage; do
    case "$formatted" in
    *" $usage "*) ;;
    *) echo "$man_page does not show \"$usage\" as --help does" && exit 1 ;;
    esac
done || failed=1
exit "$failed"
