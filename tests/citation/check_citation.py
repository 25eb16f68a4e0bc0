#!/usr/bin/python3
"""Checks CITATION.cff against the rules of the Citation File Format 1.2.0
schema, and that it names the version of CMakeLists.txt and groupsim-cli.

    check_citation.py CITATION.cff CMakeLists.txt GROUPSIM_CLI

Debian packages no validator or schema for the format, so the schema's rules
for the keys are written out here. Keys whose rules are not (references,
identifiers, preferred-citation) are refused rather than passed unchecked:
extend the check before using one. The schema takes for a license any of the
SPDX list's identifiers, which Debian does not package either; the check knows
a few common ones and refuses the others until they are added to SPDX_IDS.
"""

import datetime
import json
import re
import subprocess
import sys

import yaml

URL = re.compile(r"^(https|http|ftp|sftp)://.+")
DATE = re.compile(r"^[0-9]{4}-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[01])$")
DOI = re.compile(r"^10\.\d{4,9}(\.\d+)?/[A-Za-z0-9:/_;\-\.\(\)\[\]\\]+$")
EMAIL = re.compile(r"^[\S]+@[\S]+\.[\S]{2,}$")
ORCID = re.compile(r"^https://orcid\.org/[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{3}[0-9X]{1}$")
COUNTRY = re.compile(r"^[A-Z]{2}$")

REQUIRED = ("authors", "cff-version", "message", "title")
NOT_CHECKED = ("identifiers", "preferred-citation", "references")
TEXT_KEYS = ("abstract", "commit", "message", "title")
URL_KEYS = ("license-url", "repository", "repository-artifact", "repository-code", "url")
TOP_KEYS = set(REQUIRED + NOT_CHECKED + TEXT_KEYS + URL_KEYS) | {
    "contact", "date-released", "doi", "keywords", "license", "type", "version"}

# Identifiers of the SPDX license list (https://spdx.org/licenses/), exactly as
# the list spells them; the schema's enumeration holds the whole list.
SPDX_IDS = {"0BSD", "Apache-2.0", "BSD-2-Clause", "BSD-3-Clause", "BSL-1.0", "CC-BY-4.0", "CC0-1.0",
            "GPL-2.0-only", "GPL-2.0-or-later", "GPL-3.0-only", "GPL-3.0-or-later", "ISC",
            "LGPL-2.1-only", "LGPL-2.1-or-later", "LGPL-3.0-only", "LGPL-3.0-or-later", "MIT",
            "MPL-2.0", "Unlicense", "Zlib"}

# The keys of a person and of an entity, each with its rule.
COMMON = {"address": "text", "alias": "text", "city": "text", "country": "country", "email": "email",
          "fax": "text", "orcid": "orcid", "post-code": "text or number", "region": "text",
          "tel": "text", "website": "url"}
PERSON_KEYS = dict(COMMON, **{"affiliation": "text", "family-names": "text", "given-names": "text",
                              "name-particle": "text", "name-suffix": "text"})
ENTITY_KEYS = dict(COMMON, **{"date-end": "date", "date-start": "date", "location": "text",
                              "name": "text"})


def is_text(value):
    return isinstance(value, str) and len(value) > 0


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def as_date(value):
    # YAML reads an unquoted date as a date; the schema asks for its text.
    return value.isoformat() if isinstance(value, datetime.date) else value


RULES = {
    "text": is_text,
    "text or number": lambda v: is_text(v) or is_number(v),
    "url": lambda v: isinstance(v, str) and bool(URL.match(v)),
    "date": lambda v: isinstance(as_date(v), str) and bool(DATE.match(as_date(v))),
    "email": lambda v: isinstance(v, str) and bool(EMAIL.match(v)),
    "orcid": lambda v: isinstance(v, str) and bool(ORCID.match(v)),
    "country": lambda v: isinstance(v, str) and bool(COUNTRY.match(v)),
}


def fields_problems(where, value, keys, required=()):
    """What keeps `value` from being an object with these keys and rules."""
    if not isinstance(value, dict):
        return [f"{where}: not a mapping"]
    problems = [f"{where}: {key} missing" for key in required if key not in value]
    for key, field in value.items():
        if key not in keys:
            problems.append(f"{where}: unknown key {key!r}")
        elif not RULES[keys[key]](field):
            problems.append(f"{where}: {key} is not {keys[key]}")
    return problems


def people_problems(key, value):
    """An array of persons and entities, at least one, no two alike."""
    if not isinstance(value, list) or not value:
        return [f"{key}: not a non-empty array"]
    problems = []
    for n, item in enumerate(value, 1):
        as_person = fields_problems(f"{key}, entry {n}", item, PERSON_KEYS)
        as_entity = fields_problems(f"{key}, entry {n}", item, ENTITY_KEYS, ("name",))
        if as_person and as_entity:
            problems.append(f"{key}, entry {n}: neither a person ({'; '.join(as_person)}) "
                            f"nor an entity ({'; '.join(as_entity)})")
    if len({json.dumps(item, sort_keys=True, default=str) for item in value}) != len(value):
        problems.append(f"{key}: an entry is there twice")
    return problems


def license_problems(value):
    """An SPDX identifier, or a non-empty array of distinct ones."""
    identifiers = value if isinstance(value, list) else [value]
    if not identifiers:
        return ["license: an empty array"]
    problems = [f"license: {item!r} is not an SPDX identifier this check knows; "
                f"if the SPDX list has it, add it to SPDX_IDS" for item in identifiers
                if not isinstance(item, str) or item not in SPDX_IDS]
    if len(set(map(str, identifiers))) != len(identifiers):
        problems.append("license: an identifier is there twice")
    return problems


def cff_problems(cff):
    """Where `cff`, the file as YAML read it, breaks the rules of CFF 1.2.0."""
    if not isinstance(cff, dict):
        return ["the file is not a mapping of keys"]
    problems = [f"{key}: missing" for key in REQUIRED if key not in cff]
    for key, value in cff.items():
        if key not in TOP_KEYS:
            problems.append(f"{key}: not a key of CFF 1.2.0")
        elif key in NOT_CHECKED:
            problems.append(f"{key}: allowed, but this check does not know its rules; extend it first")
        elif key == "cff-version" and value != "1.2.0":
            problems.append(f"cff-version: {value!r}, not the text 1.2.0")
        elif key in TEXT_KEYS and not is_text(value):
            problems.append(f"{key}: not a non-empty text")
        elif key in URL_KEYS and not RULES["url"](value):
            problems.append(f"{key}: not a URL")
        elif key in ("authors", "contact"):
            problems += people_problems(key, value)
        elif key == "date-released" and not RULES["date"](value):
            problems.append("date-released: not a date YYYY-MM-DD")
        elif key == "doi" and not (isinstance(value, str) and DOI.match(value)):
            problems.append("doi: not a DOI")
        elif key == "license":
            problems += license_problems(value)
        elif key == "keywords" and not (isinstance(value, list) and value and all(map(is_text, value))
                                        and len(set(value)) == len(value)):
            problems.append("keywords: not an array of distinct non-empty texts")
        elif key == "type" and value not in ("software", "dataset"):
            problems.append("type: neither software nor dataset")
        elif key == "version" and not (is_text(value) or is_number(value)):
            problems.append("version: neither a non-empty text nor a number")
    return problems


def version_problems(cff, cmake_text, cli_output):
    """The file's version against project(groupsim VERSION x.y.z) and groupsim-cli --version."""
    found = re.search(r"project\(groupsim\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\b", cmake_text)
    if not found:
        return ["CMakeLists.txt: no project(groupsim VERSION x.y.z)"]
    project = found.group(1)
    problems = []
    if cff.get("version") != project:
        problems.append(f"version: {cff.get('version')!r}, but CMakeLists.txt says {project}")
    first_line = cli_output.split("\n", 1)[0]
    if first_line != f"groupsim-cli {project}":
        problems.append(f"groupsim-cli --version says {first_line!r}, not groupsim-cli {project}")
    return problems


def main(cff_path, cmake_path, cli):
    with open(cff_path, encoding="utf-8") as file:
        cff = yaml.safe_load(file)
    with open(cmake_path, encoding="utf-8") as file:
        cmake_text = file.read()
    cli_output = subprocess.run([cli, "--version"], capture_output=True, text=True, check=True).stdout
    problems = cff_problems(cff)
    if isinstance(cff, dict):
        problems += version_problems(cff, cmake_text, cli_output)
    for problem in problems:
        print(f"{cff_path}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
