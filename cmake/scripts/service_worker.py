"""Writes the site's service worker: its source with the release filled in.

    service_worker.py SITE SOURCE [--imports FILE] [--esbuild ESBUILD]

The release is every file in SITE (the worker itself and the source maps
aside), and a version that is a hash of all of them: a new release is a new
worker, byte for byte, which the browser installs in place of the old one.
index.html is listed as "./", the address a player opens; it and the
manifest, the two files whose names stay from one release to the next, are
listed with the digest that a fetch's integrity check compares, since a
browser's HTTP cache may still hold an older release's under that name.
Every other file is named by its content (build_site.py). The version is
written into index.html too (its <meta name="kestrawn-release">), so that an
open page can tell the worker which release it is: releases that differ
only in a file that a visit does not load are still two.

The worker keeps the whole release when it is installed, but for the icons
that only a home screen asks for (the manifest's and the iPhone's: the
browser fetches them from the host as the page is installed), which are
marked "home". What every visit loads is marked apart from what it loads only
when needed ("later", which the worker fetches at a low priority): what
index.html names in its <link> and <script> elements (but the home-screen
icon), and what those modules import statically, which esbuild's metafile
tells (IMPORTS, from build_site.py: each output's imports by kind); a file
a module imports as a file (xterm.js's style sheet), one imported when
needed (the terminal), a font that a style sheet names (which a browser
fetches only for text shown in it, unless index.html preloads it), the
icons and the licences are "later".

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


RELEASE_META = '<meta name="kestrawn-release" content="unbuilt">'
# The same, its version written in (by an earlier run over the same site).
RELEASE_META_WRITTEN = re.compile(r'<meta name="kestrawn-release" content="[^"<>]*">')


def loaded_every_visit(site, paths, imports):
    """The paths of the files the front page loads whatever the player does:
    what index.html names, and what those import statically (`imports`: each
    module's imports as [path, kind], paths relative to SITE)."""
    with open(os.path.join(site, "index.html"), encoding="utf-8") as file:
        parser = PageReferences()
        parser.feed(file.read())
    waiting = ["index.html"]
    for reference in parser.references:
        if re.match(r"^[a-z][a-z0-9+.-]*:|^//|^#", reference, re.I):
            continue
        path = posixpath.normpath(reference.split("#")[0].split("?")[0])
        if path in paths:
            waiting.append(path)
    found = set()
    while waiting:
        path = waiting.pop()
        if path not in found:
            found.add(path)
            waiting.extend(imported for imported, kind in imports.get(path, []) if kind == "import-statement"
                           and imported in paths)
    return found


def home_screen_icons(site):
    """The icons that a browser fetches only to put the page on a home screen:
    the manifest's, and the iPhone's <link>."""
    with open(os.path.join(site, "manifest.webmanifest"), encoding="utf-8") as file:
        icons = {icon["src"] for icon in json.load(file).get("icons", [])}
    every = PageReferences(every_link=True)
    loaded = PageReferences()
    with open(os.path.join(site, "index.html"), encoding="utf-8") as file:
        text = file.read()
    every.feed(text)
    loaded.feed(text)
    return icons | (set(every.references) - set(loaded.references) - {
        reference for reference in every.references if reference.startswith("licences/")})


def digest_of(site, path):
    with open(os.path.join(site, path), "rb") as file:
        return hashlib.sha256(file.read()).digest()


def release(site, imports):
    """The release in SITE, its version written into its index.html."""
    paths = site_files(site)
    every_visit = loaded_every_visit(site, set(paths), imports)
    home = home_screen_icons(site)
    page = os.path.join(site, "index.html")
    with open(page, encoding="utf-8") as file:
        text = file.read()
    if len(RELEASE_META_WRITTEN.findall(text)) != 1:
        raise SystemExit(f"{page} must have {RELEASE_META} once")
    unbuilt = RELEASE_META_WRITTEN.sub(RELEASE_META, text)
    # The version of every file's content, index.html's as it is before the
    # version is written into it.
    version = hashlib.sha256()
    for path in paths:
        digest = hashlib.sha256(unbuilt.encode("utf-8")).digest() if path == "index.html" else digest_of(site, path)
        version.update(path.encode("utf-8") + b"\0" + digest)
    version = version.hexdigest()[:20]
    with open(page, "w", encoding="utf-8", newline="\n") as file:
        file.write(unbuilt.replace(RELEASE_META, RELEASE_META.replace("unbuilt", version)))
    files = []
    for path in paths:
        file = {"path": "./" if path == "index.html" else path, "later": path not in every_visit}
        if path in home:
            file["home"] = True
        if path in ("index.html", "manifest.webmanifest"):
            file["integrity"] = "sha256-" + base64.b64encode(digest_of(site, path)).decode("ascii")
        files.append(file)
    return {"version": version, "files": files}


def write(site, source_path, imports, esbuild=None):
    """Writes SITE's worker from the source at `source_path`."""
    with open(source_path, encoding="utf-8") as file:
        source = file.read()
    if source.count(PLACEHOLDER) != 1:
        raise SystemExit(f"{source_path} must have the line {PLACEHOLDER!r} once")
    filled = release(site, imports)
    # One file a line, so that the worker reads as a list.
    listed = ",\n".join("        " + json.dumps(file) for file in filled["files"])
    filled = f'const release = {{\n    "version": "{filled["version"]}",\n    "files": [\n{listed}\n    ]\n}};'

    before, after = source.split(PLACEHOLDER)
    if esbuild:
        def minified(code):
            return subprocess.run([os.path.abspath(esbuild), "--minify", "--loader=js", "--charset=utf8"],
                                  input=code, stdout=subprocess.PIPE, text=True,
                                  encoding="utf-8", check=True).stdout
        before, after = minified(before), "\n" + minified(after)
    with open(os.path.join(site, WORKER), "w", encoding="utf-8", newline="\n") as file:
        file.write(before + filled + after)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("source")
    parser.add_argument("--imports", help="each module's imports, as build_site.py writes them (none, without)")
    parser.add_argument("--esbuild", help="the esbuild that minifies the worker (it is written as it is, without)")
    arguments = parser.parse_args()
    imports = {}
    if arguments.imports:
        with open(arguments.imports, encoding="utf-8") as file:
            imports = json.load(file)
    write(arguments.site, arguments.source, imports, arguments.esbuild)


if __name__ == "__main__":
    main()
