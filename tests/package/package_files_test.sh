#!/bin/sh
# The files the package adds to the programs: the desktop entry and the
# AppStream metadata pass their validators without a remark, the metadata's
# releases are CHANGELOG.md's and its screenshots files of the repository,
# and the man pages of groupsim-cli and groupsim, as the build writes them,
# format without a warning and give every option that the programs' --help
# names, with what it takes.
#     package_files_test.sh GROUPSIM_CLI GROUPSIM SOURCE_DIR PACKAGING_BUILD_DIR
set -eu
cli=$1
window=$2
source=$3
built=$4
failed=0

remarks=$(desktop-file-validate "$source/ui/window/share/groupsim.desktop" 2>&1) || failed=1
[ -z "$remarks" ] || { echo "$remarks" && failed=1; }

metainfo=$source/packaging/io.github.groupsim.groupsim.metainfo.xml
remarks=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || failed=1
if echo "$remarks" | grep -q '^[EWIP]: '; then
    echo "$remarks"
    failed=1
fi
releases=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo")
changelog=$(sed -n 's/^## \[\([0-9][^]]*\)\] - \([0-9-]*\)$/\1 \2/p' "$source/CHANGELOG.md")
if [ -z "$releases" ] || [ "$releases" != "$changelog" ]; then
    echo "$metainfo's releases are not CHANGELOG.md's:"
    echo "$releases"
    echo "but:"
    echo "$changelog"
    failed=1
fi
# The id io.github.OWNER.NAME names the repository the URLs lead to.
repository=$(sed -n 's|.*<id>io\.github\.\([^.]*\)\.\([^<]*\)</id>.*|\1/\2|p' "$metainfo")
grep -q "<url type=\"homepage\">https://github.com/$repository</url>" "$metainfo" ||
    { echo "$metainfo has no homepage at https://github.com/$repository" && failed=1; }
images=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
[ -n "$images" ] || { echo "$metainfo shows no screenshot" && failed=1; }
for image in $images; do
    path=${image#"https://raw.githubusercontent.com/$repository/main/"}
    if [ "$path" = "$image" ] || [ ! -f "$source/$path" ]; then
        echo "$metainfo: $image is no file of the repository at https://github.com/$repository"
        failed=1
    fi
done

# man_page_check PAGE HELP: the page against the options that HELP names.
man_page_check() {
    page=$1
    help=$2
    # Formatted for a terminal, as man shows it, where a character without
    # a form of its own there is a warning.
    warnings=$(for device in ascii utf8; do groff -man -ww -z -T"$device" "$page" 2>&1; done)
    if [ -n "$warnings" ]; then
        echo "groff warns about $page:"
        echo "$warnings"
        return 1
    fi
    options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || { echo "no options found in the help of $page" && return 1; }
    status=0
    for option in $options; do
        # The man page writes each hyphen as \-.
        escaped=$(echo "$option" | sed 's/-/\\\\-/g')
        if ! grep -q -- "$escaped" "$page"; then
            echo "$page does not mention $option"
            status=1
        fi
    done
    # As a reader sees it: each option that --help shows with its value, e.g.
    # "--world WxH", is given so on the formatted page.
    formatted=$(groff -man -Tascii -P-cbou "$page" | tr -s ' \t\n[]' '     ')
    echo "$help" | grep -oE '^  --[a-z-]+ [A-Z][A-Za-z/]*' | sed 's/^  //' | sort -u | while read -r usage; do
        case "$formatted" in
        *" $usage "*) ;;
        *) echo "$page does not show \"$usage\" as --help does" && exit 1 ;;
        esac
    done || status=1
    return "$status"
}

cli_help=$(for command in "" sweep merge design analyze; do "$cli" $command --help; done)
man_page_check "$built/groupsim-cli.1" "$cli_help" || failed=1
man_page_check "$built/groupsim.1" "$("$window" --help)" || failed=1
exit "$failed"
