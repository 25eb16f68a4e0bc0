#!/usr/bin/python3
"""Checks the project's documents as a reader meets them: every relative link
and image leads to a file of the repository, every anchor (#...) to a heading
of the document it names, and README.md stays short.

    check_links.py SOURCE_DIR

The documents are README.md, CONTRIBUTING.md, CHANGELOG.md, BENCHMARKS.md and
docs/*.md. A link leads somewhere when its target is a tracked file (as
`git ls-files` lists it, and present), or a folder holding one. Anchors are
the slugs GitHub gives headings: the heading's text lower-cased, without its
punctuation and symbols, spaces turned into hyphens, and a second heading of
the same slug suffixed -1, the third -2. Links inside code are not links.
"""

import glob
import os
import posixpath
import re
import subprocess
import sys
import unicodedata
import urllib.parse

DOCUMENTS = ("README.md", "CONTRIBUTING.md", "CHANGELOG.md", "BENCHMARKS.md")
DOCUMENT_GLOBS = ("docs/*.md",)
README_MOST_LINES = 200

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
# A code span may run over line breaks, but not over a blank line.
CODE_SPAN = re.compile(r"(`+)(?:[^\n]|\n(?![ \t]*\n))*?(?<!`)\1(?!`)")
# ](destination "optional title"): the destination in <...>, or without
# spaces and with balanced parentheses.
INLINE_LINK = re.compile(r"\]\(\s*(<[^>\n]*>|(?:[^()\s]|\((?:[^()\s])*\))*)"
                         r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)", re.MULTILINE)
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*(?:\"([^\"]*)\"|'([^']*)')", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<[a-z][^>]*?\b(?:id|name)\s*=\s*(?:\"([^\"]*)\"|'([^']*)')", re.IGNORECASE)
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) of the lines outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if fence is None and opening:
            fence = opening.group(1)
        elif fence is not None:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence) \
                    and not line.strip().strip(fence[0]):
                fence = None
        else:
            yield number, line


def heading_text(markdown):
    """The text a heading shows: code, emphasis, links and tags reduced to their words."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "").replace("*", "")


def slug(text):
    """GitHub's anchor for a heading of this text (before duplicates are numbered)."""
    kept = (c for c in text.strip().lower()
            if c in " -_" or unicodedata.category(c)[0] in "LMN")
    return "".join(kept).replace(" ", "-")


def anchors(text):
    """The anchors a document offers: its headings' slugs and its HTML ids and names."""
    found = set()
    seen = {}
    previous = None
    for _, line in prose_lines(text):
        heading = None
        atx = ATX_HEADING.match(line)
        if atx:
            heading = atx.group(1) or ""
        elif previous and previous.strip() and SETEXT_UNDERLINE.match(line) \
                and not ATX_HEADING.match(previous):
            heading = previous.strip()
        if heading is not None:
            base = slug(heading_text(heading))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        for match in HTML_ANCHOR.finditer(line):
            found.add(match.group(1) if match.group(1) is not None else match.group(2))
        previous = line
    return found


def links(text):
    """(line number, target) of every link and image outside code."""
    prose = dict(prose_lines(text))
    # Code spans may run over a line break; blank them where they stand so
    # that line numbers stay.
    lines = text.splitlines()
    kept = "\n".join(lines[n - 1] if n in prose else "" for n in range(1, len(lines) + 1))
    kept = CODE_SPAN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), kept)
    found = []
    for pattern in (INLINE_LINK, REFERENCE_DEFINITION, HTML_LINK):
        for match in pattern.finditer(kept):
            target = next(group for group in match.groups() if group is not None)
            if target.startswith("<") and target.endswith(">"):
                target = target[1:-1]
            found.append((kept.count("\n", 0, match.start()) + 1, target))
    return sorted(found)


def link_problem(document, target, documents, files):
    """Why `target`, linked from `document`, leads nowhere, or None."""
    if SCHEME.match(target) or target.startswith("//"):
        return None
    path, _, fragment = target.partition("#")
    path = urllib.parse.unquote(path)
    if not path:
        resolved = document
    else:
        base = "" if path.startswith("/") else posixpath.dirname(document)
        resolved = posixpath.normpath(posixpath.join(base, path.lstrip("/")))
        if resolved == ".." or resolved.startswith("../"):
            return "leads out of the repository"
        if resolved not in files and not any(f.startswith(resolved.rstrip("/") + "/") for f in files):
            return f"no tracked file {resolved}"
    if fragment and resolved.endswith(".md"):
        if resolved not in documents:
            return f"{resolved} is not a document whose headings are known"
        if urllib.parse.unquote(fragment) not in anchors(documents[resolved]):
            return f"no heading of {resolved} has the anchor #{fragment}"
    return None


def problems(documents, files, readme_most_lines=README_MOST_LINES):
    """Where `documents` ({path: text}) break the rules, with `files` the repository's tracked files."""
    found = []
    for document, text in sorted(documents.items()):
        for line, target in links(text):
            problem = link_problem(document, target, documents, files)
            if problem:
                found.append(f"{document}:{line}: {target}: {problem}")
    readme = documents.get("README.md")
    if readme is not None and len(readme.splitlines()) > readme_most_lines:
        found.append(f"README.md: {len(readme.splitlines())} lines, more than {readme_most_lines}")
    return found


def repository_files(source):
    """The tracked files that are present; without git, every file but those of .git and build."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True).stdout
        names = [name.decode() for name in listed.split(b"\0") if name]
        return {name for name in names if os.path.isfile(os.path.join(source, name))}
    except (OSError, subprocess.CalledProcessError):
        print(f"check_links: {source} is no git work tree; every file on disk counts", file=sys.stderr)
        files = set()
        for top, folders, names in os.walk(source):
            folders[:] = [f for f in folders if top != source or f not in (".git", "build")]
            files |= {os.path.relpath(os.path.join(top, n), source).replace(os.sep, "/") for n in names}
        return files


def main(source):
    documents = {}
    missing = []
    names = list(DOCUMENTS)
    for pattern in DOCUMENT_GLOBS:
        names += sorted(os.path.relpath(p, source) for p in glob.glob(os.path.join(source, pattern)))
    for name in names:
        try:
            with open(os.path.join(source, name), encoding="utf-8") as file:
                documents[name.replace(os.sep, "/")] = file.read()
        except FileNotFoundError:
            missing.append(f"{name}: missing")
    found = missing + problems(documents, repository_files(source))
    for problem in found:
        print(problem, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
