#!/usr/bin/python3
"""The link check finds what leads nowhere, and only that: each case is a
small set of documents with one fault, or none.

    check_links_test.py
"""

import unittest

import check_links

FILES = {"README.md", "docs/usage.md", "docs/window.png", "scripts/install-deps", "tests/cli/golden/default.log"}
USAGE = """# Using it

## The window

## An interrupted sweep: `--resume`

## Sweeps

## Sweeps
"""


def problems_of(readme, usage=USAGE, files=FILES, most_lines=200):
    return check_links.problems({"README.md": readme, "docs/usage.md": usage}, files, most_lines)


class Slugs(unittest.TestCase):
    def test_headings_become_githubs_anchors(self):
        cases = [
            ("Sweeps", "sweeps"),
            ("A design from elsewhere: `--plan`", "a-design-from-elsewhere---plan"),
            ("The comment line's notes", "the-comment-lines-notes"),
            ("Adding a model option, end to end", "adding-a-model-option-end-to-end"),
            ("C++ & Qt", "c--qt"),
            ("like_share and *clusters*", "like_share-and-clusters"),
            ("Worlds of 100 × 100", "worlds-of-100--100"),
            ("Größe und Ünïcode", "größe-und-ünïcode"),
            ("[Linked](elsewhere.md) heading", "linked-heading"),
        ]
        for heading, slug in cases:
            with self.subTest(heading):
                self.assertEqual(check_links.slug(check_links.heading_text(heading)), slug)

    def test_anchors_number_repeated_headings_and_skip_code(self):
        text = USAGE + "```sh\n# not a heading\n```\nSetext heading\n---\n<a id=\"kept\"></a>\n"
        self.assertEqual(check_links.anchors(text),
                         {"using-it", "the-window", "an-interrupted-sweep---resume", "sweeps", "sweeps-1",
                          "setext-heading", "kept"})


class Links(unittest.TestCase):
    def test_links_that_lead_somewhere_pass(self):
        readme = "\n".join([
            "# Top",
            "![The window](docs/window.png) and [usage](docs/usage.md \"its title\").",
            "[A heading](docs/usage.md#the-window), [another](docs/usage.md#an-interrupted-sweep---resume),",
            "the second [Sweeps](docs/usage.md#sweeps-1), [this page](#top), [a folder](tests/cli/),",
            "[a line of a script](scripts/install-deps#L3), [from the top](/docs/usage.md),",
            "[a site](https://example.org/missing.md), [mail](mailto:someone@example.org),",
            "[with a reference][ref] and <img src=\"docs/window.png\" alt=\"the window\">.",
            "Code is no link: `[x](missing.md)`, ``[y](gone.md)``,",
            "```",
            "[z](missing.md)",
            "```",
            "[ref]: <docs/usage.md>",
        ])
        self.assertEqual(problems_of(readme), [])

    def test_links_that_lead_nowhere_are_named(self):
        cases = [
            ("a missing document", "[usage](docs/usag.md)", "README.md:1: docs/usag.md: no tracked file docs/usag.md"),
            ("a missing image", "text\n![map](docs/map.png)", "README.md:2: docs/map.png: no tracked file"),
            ("an untracked file", "[build](build/groupsim-cli)", "no tracked file build/groupsim-cli"),
            ("out of the repository", "[up](../elsewhere/README.md)", "leads out of the repository"),
            ("a missing anchor", "[x](docs/usage.md#the-windows)", "no heading of docs/usage.md has the anchor"),
            ("an anchor of this page", "# Top\n[x](#bottom)", "README.md:2: #bottom: no heading of README.md"),
            ("an anchor in another case", "[x](docs/usage.md#The-Window)", "has the anchor #The-Window"),
            ("a third heading that is not there", "[x](docs/usage.md#sweeps-2)", "anchor #sweeps-2"),
            ("a reference definition", "[x][r]\n\n[r]: docs/gone.md", "README.md:3: docs/gone.md: no tracked"),
            ("an HTML image", "<img src=\"docs/gone.png\">", "docs/gone.png: no tracked file"),
            ("a link after code on its line", "`code` [x](gone.md)", "gone.md: no tracked file gone.md"),
            ("a link across a line break", "[two\nlines](gone.md)", "README.md:2: gone.md: no tracked"),
        ]
        for name, readme, expected in cases:
            with self.subTest(name):
                found = problems_of(readme)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_links_of_every_document_are_checked(self):
        found = problems_of("", usage="# Using it\n\n[back](../README.md) [gone](window.gif)\n")
        self.assertEqual(found, ["docs/usage.md:3: window.gif: no tracked file docs/window.gif"])


class ReadmeLength(unittest.TestCase):
    def test_the_readme_stays_within_its_lines(self):
        self.assertEqual(problems_of("line\n" * 200), [])
        self.assertEqual(problems_of("line\n" * 201), ["README.md: 201 lines, more than 200"])


if __name__ == "__main__":
    unittest.main()
