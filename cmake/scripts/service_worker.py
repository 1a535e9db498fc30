"""Writes the site's service worker: its source with the release filled in.

    service_worker.py SITE SOURCE [--later PATTERN...]

The release is every file in SITE (the worker itself aside), each with the
digest that a fetch's integrity check compares, and a version that is a hash
of all of them: a new release under the same file names is a new worker, byte
for byte, which the browser installs in place of the old one. Files whose path
matches a PATTERN (shell patterns, on the path relative to SITE) are kept when
the page first fetches them, the rest when the worker is installed. index.html
is listed as "./", the address a player opens.

SOURCE has the line PLACEHOLDER once; it is replaced, and the worker written
to SITE/service_worker.js.
"""

import argparse
import base64
import fnmatch
import hashlib
import json
import os

PLACEHOLDER = "const release = { version: 'unbuilt', files: [] };"
WORKER = "service_worker.js"


def site_files(site):
    """Every file of the site but the worker, by its path relative to SITE."""
    paths = []
    for base, dirs, files in os.walk(site):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(base, name), site).replace(os.sep, "/")
            if path != WORKER:
                paths.append(path)
    return paths


def release(site, later):
    files = []
    version = hashlib.sha256()
    for path in site_files(site):
        with open(os.path.join(site, path), "rb") as file:
            digest = hashlib.sha256(file.read()).digest()
        version.update(path.encode("utf-8") + b"\0" + digest)
        files.append({
            "path": "./" if path == "index.html" else path,
            "integrity": "sha256-" + base64.b64encode(digest).decode("ascii"),
            "later": any(fnmatch.fnmatchcase(path, pattern) for pattern in later),
        })
    return {"version": version.hexdigest()[:20], "files": files}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("source")
    parser.add_argument("--later", nargs="*", default=[])
    arguments = parser.parse_args()
    with open(arguments.source, encoding="utf-8") as file:
        source = file.read()
    if source.count(PLACEHOLDER) != 1:
        parser.error(f"{arguments.source} must have the line {PLACEHOLDER!r} once")
    filled = "const release = " + json.dumps(release(arguments.site, arguments.later), indent=4) + ";"
    with open(os.path.join(arguments.site, WORKER), "w", encoding="utf-8", newline="\n") as file:
        file.write(source.replace(PLACEHOLDER, filled))


if __name__ == "__main__":
    main()
