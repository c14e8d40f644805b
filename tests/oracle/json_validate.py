#!/usr/bin/python3
"""Checks a JSON document against a JSON schema (draft 2020-12), with the
independent validator of Debian's python3-jsonschema.

usage: json_validate.py SCHEMA DOCUMENT

Prints one line per problem (the path in the document, then what is wrong)
and exits with 1 when there is any, 2 when the schema itself is invalid.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        document = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print("schema: " + e.message)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    problems = sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path)))
    for problem in problems:
        print("/" + "/".join(map(str, problem.absolute_path)) + ": " + problem.message)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
