#!/usr/bin/python3
"""The citation check refuses what the Citation File Format 1.2.0 refuses:
each case breaks the project's CITATION.cff in one way.

    check_citation_test.py CITATION.cff
"""

import copy
import datetime
import sys
import unittest

import yaml

import check_citation

CMAKE = "project(groupsim VERSION 1.4.2 DESCRIPTION \"x\" LANGUAGES CXX)\n"


def without(key):
    return lambda cff: cff.pop(key)


def setting(key, value):
    return lambda cff: cff.__setitem__(key, value)


class CitationCheck(unittest.TestCase):
    cff = None

    def test_the_project_file_passes(self):
        self.assertEqual(check_citation.cff_problems(self.cff), [])

    def test_faults_are_named(self):
        cases = [
            ("authors missing", without("authors"), "authors: missing"),
            ("title missing", without("title"), "title: missing"),
            ("message missing", without("message"), "message: missing"),
            ("another format version", setting("cff-version", "1.1.0"), "cff-version"),
            ("format version as a number", setting("cff-version", 1.2), "cff-version"),
            ("empty title", setting("title", ""), "title: not a non-empty text"),
            ("no authors", setting("authors", []), "authors: not a non-empty array"),
            ("an author with a key of neither kind", setting("authors", [{"nickname": "x"}]),
             "authors, entry 1: neither a person"),
            ("an entity without a name", setting("authors", [{"name": "a"}, {"location": "Bern"}]),
             "authors, entry 2: neither a person"),
            ("a person's website without a scheme", setting("authors", [{"website": "example.org"}]),
             "authors, entry 1: neither a person"),
            ("the same author twice", setting("authors", [{"name": "a"}, {"name": "a"}]),
             "authors: an entry is there twice"),
            ("a date that is no day", setting("date-released", "2026-13-01"), "date-released"),
            ("a version that is true", setting("version", True), "version: neither"),
            ("an empty keyword", setting("keywords", ["model", ""]), "keywords"),
            ("a keyword twice", setting("keywords", ["model", "model"]), "keywords"),
            ("an unknown key", setting("homepage", "https://example.org"), "homepage: not a key"),
            ("a URL without a scheme", setting("url", "example.org"), "url: not a URL"),
            ("a type of neither kind", setting("type", "model"), "type: neither"),
            ("a key whose rules the check lacks", setting("references", []), "references: allowed, but"),
            ("a license by another name", setting("license", "Expat"), "license: 'Expat' is not an SPDX"),
            ("a license in lower case", setting("license", "mit"), "license: 'mit' is not an SPDX"),
            ("a license as a number", setting("license", 3), "license: 3 is not an SPDX"),
            ("a license as a mapping", setting("license", {"id": "MIT"}), "license: {'id': 'MIT'} is not"),
            ("one of two licenses unknown", setting("license", ["MIT", "Expat"]), "license: 'Expat'"),
            ("no license in the array", setting("license", []), "license: an empty array"),
            ("a license twice", setting("license", ["MIT", "MIT"]), "license: an identifier is there twice"),
        ]
        for name, fault, expected in cases:
            with self.subTest(name):
                broken = copy.deepcopy(self.cff)
                fault(broken)
                problems = check_citation.cff_problems(broken)
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_licenses_of_the_spdx_list_pass(self):
        for license in ("MIT", ["MIT"], ["MIT", "Apache-2.0"]):
            with self.subTest(license=license):
                self.assertEqual(check_citation.cff_problems(dict(self.cff, license=license)), [])

    def test_an_unquoted_date_passes(self):
        cff = copy.deepcopy(self.cff)
        cff["date-released"] = datetime.date(2026, 12, 14)
        self.assertEqual(check_citation.cff_problems(cff), [])

    def test_versions_must_agree(self):
        cff = dict(self.cff, version="1.4.2")
        self.assertEqual(check_citation.version_problems(cff, CMAKE, "groupsim-cli 1.4.2\n"), [])
        self.assertEqual(check_citation.version_problems(
            cff, CMAKE, "groupsim-cli 1.4.2\nvector kernels: avx2 (this processor runs baseline, avx2)\n"), [])
        self.assertEqual(len(check_citation.version_problems(cff, CMAKE, "groupsim-cli 1.4.1\n")), 1)
        self.assertEqual(len(check_citation.version_problems(dict(cff, version="1.4"), CMAKE,
                                                             "groupsim-cli 1.4.2\n")), 1)
        self.assertEqual(check_citation.version_problems(cff, "project(groupsim)", ""),
                         ["CMakeLists.txt: no project(groupsim VERSION x.y.z)"])


if __name__ == "__main__":
    with open(sys.argv.pop(1), encoding="utf-8") as file:
        CitationCheck.cff = yaml.safe_load(file)
    unittest.main()
