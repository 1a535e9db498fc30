"""Writes the site's service worker: its source with the release filled in.

    service_worker.py SITE SOURCE

The release is every file in SITE (the worker itself and the source maps
aside), and a version that is a hash of all of them: a new release is a new
worker, byte for byte, which the browser installs in place of the old one.
index.html is listed as "./", the address a player opens; it and the
manifest, the two files whose names stay from one release to the next, are
listed with the digest that a fetch's integrity check compares, since a
browser's HTTP cache may still hold an older release's under that name.
Every other file is named by its content (build_site.py).

What every visit loads is found from the files themselves: what index.html
names in its <link> and <script> elements (but the home-screen icon, which
an iPhone fetches only when the page is added there), the modules those
import statically, and what their style sheets name in url() (a font only
when it is preloaded, since a browser fetches it only for text shown in it).
The worker keeps those when it is installed; every other file (a module
imported only when it is needed, what such a module loads, the icons, the
licences) is marked "later", kept when the page first fetches it.

SOURCE has the line PLACEHOLDER once; it is replaced, and the worker written
to SITE/service_worker.js; with --esbuild, the rest of it minified, as the
page's modules are (every visit fetches the worker, and its comments are
most of its bytes), the release's list as it was.
"""

import argparse
import base64
import html.parser
import hashlib
import json
import os
import posixpath
import re
import subprocess

PLACEHOLDER = "const release = { version: 'unbuilt', files: [] };"
WORKER = "service_worker.js"


def site_files(site):
    """Every file of the site but the worker and the source maps, by its path
    relative to SITE."""
    paths = []
    for base, dirs, files in os.walk(site):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(base, name), site).replace(os.sep, "/")
            if path != WORKER and not path.endswith(".map"):
                paths.append(path)
    return paths


# A module's static imports (import ... from './x.js', import './x.js',
# export ... from './x.js'), not the import() of one loaded when needed.
# Minified, they may stand at the start of a line with no space.
STATIC_IMPORT = re.compile(r"""(?:^|;)\s*(?:import|export)\s*(?:[^'"();]*?\sfrom\s*|[{*][^'"();]*?from\s*)?['"]([^'"]+)['"]""",
                           re.M)
STYLE_URL = re.compile(r"""url\(\s*['"]?([^'")]+)['"]?\s*\)""")
FONT_FACE = re.compile(r"@font-face\s*\{[^}]*\}")


# The <link> relations that no visit loads: a browser fetches their files
# only when the page is added to a home screen.
NOT_LOADED = {"apple-touch-icon", "apple-touch-icon-precomposed"}


class PageReferences(html.parser.HTMLParser):
    """What a page's <link>, <script>, <img> and <a> elements name, for
    loading (with `every_link`, also what no visit loads)."""

    def __init__(self, every_link=False):
        super().__init__()
        self.every_link = every_link
        self.references = []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        name = {"link": "href", "script": "src", "img": "src", "a": "href"}.get(tag)
        if tag == "a" and not self.every_link:
            return
        if tag == "link" and NOT_LOADED & set((attributes.get("rel") or "").lower().split()) and not self.every_link:
            return
        if name and attributes.get(name):
            self.references.append(attributes[name])


def loaded_every_visit(site, paths):
    """The paths of the files the front page loads whatever the player does."""
    def read(path):
        with open(os.path.join(site, path), encoding="utf-8", errors="replace") as file:
            return file.read()

    def named(base, references):
        for reference in references:
            if re.match(r"^[a-z][a-z0-9+.-]*:|^//|^#", reference, re.I):
                continue
            path = posixpath.normpath(posixpath.join(posixpath.dirname(base), reference.split("#")[0].split("?")[0]))
            if path in paths:
                yield path

    parser = PageReferences()
    parser.feed(read("index.html"))
    waiting = ["index.html", *named("index.html", parser.references)]
    found = set()
    while waiting:
        path = waiting.pop()
        if path in found:
            continue
        found.add(path)
        if path.endswith((".js", ".mjs")):
            waiting.extend(named(path, STATIC_IMPORT.findall(read(path))))
        elif path.endswith(".css"):
            # A font is fetched only when text is shown in it: a page that
            # wants it on every visit preloads it.
            waiting.extend(named(path, STYLE_URL.findall(FONT_FACE.sub("", read(path)))))
    return found


def release(site):
    paths = site_files(site)
    every_visit = loaded_every_visit(site, set(paths))
    files = []
    version = hashlib.sha256()
    for path in paths:
        with open(os.path.join(site, path), "rb") as file:
            digest = hashlib.sha256(file.read()).digest()
        version.update(path.encode("utf-8") + b"\0" + digest)
        file = {"path": "./" if path == "index.html" else path, "later": path not in every_visit}
        if path in ("index.html", "manifest.webmanifest"):
            file["integrity"] = "sha256-" + base64.b64encode(digest).decode("ascii")
        files.append(file)
    return {"version": version.hexdigest()[:20], "files": files}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("source")
    parser.add_argument("--esbuild", help="the esbuild that minifies the worker (it is written as it is, without)")
    arguments = parser.parse_args()
    with open(arguments.source, encoding="utf-8") as file:
        source = file.read()
    if source.count(PLACEHOLDER) != 1:
        parser.error(f"{arguments.source} must have the line {PLACEHOLDER!r} once")
    filled = release(arguments.site)
    # One file a line, so that the worker reads as a list.
    listed = ",\n".join("        " + json.dumps(file) for file in filled["files"])
    filled = f'const release = {{\n    "version": "{filled["version"]}",\n    "files": [\n{listed}\n    ]\n}};'

    before, after = source.split(PLACEHOLDER)
    if arguments.esbuild:
        def minified(code):
            return subprocess.run([os.path.abspath(arguments.esbuild), "--minify", "--loader=js", "--charset=utf8"],
                                  input=code, stdout=subprocess.PIPE, text=True,
                                  encoding="utf-8", check=True).stdout
        before, after = minified(before), "\n" + minified(after)
    with open(os.path.join(arguments.site, WORKER), "w", encoding="utf-8", newline="\n") as file:
        file.write(before + filled + after)


if __name__ == "__main__":
    main()
