"""Assembles the site from its parts: every file under a name that carries its
digest (page.3F9C1E2A.js), but the page, the service worker and the manifest,
which a visit asks for by their own names.

    build_site.py PARTS SITE ESBUILD WORKER_SOURCE

PARTS holds modules/, the page's modules with everything they import (the
game's kestrawn.js and kestrawn.wasm, xterm.js, the style sheets and the
font), and site/, the other files as the site names them (index.html, the
manifest, the icons, the licences). esbuild bundles the modules, from
page.js, into two chunks, minified: the page's, and the terminal's, which the
page imports when that view is first shown; it names them, the style sheets
and what they load by their content, and writes their source maps beside
them (named only by the chunks' comments, which a browser follows only when
its developer tools are open). The other files are named here the same way,
and index.html and the manifest name each file under its new name. Last, the
service worker is written with the site's list (service_worker.py), which
takes what each module imports from esbuild's metafile.

Nothing of SITE is kept from before, so that nothing stale stays in it; the
same parts make the same site, byte for byte.
"""

import argparse
import base64
import hashlib
import json
import os
import posixpath
import re
import shutil
import subprocess

import service_worker

# The files that a visit asks for by name: they keep theirs.
NAMED = {"index.html", "manifest.webmanifest", service_worker.WORKER}
ESBUILD_OPTIONS = ["--bundle", "--minify", "--log-level=warning", "--entry-names=[name].[hash]",
                   "--chunk-names=[name].[hash]", "--asset-names=[name].[hash]", "--sourcemap=linked"]


def content_name(path, data):
    """`path` with the digest of `data` before its extension, as esbuild
    names what it writes (eight characters of base 32)."""
    digest = base64.b32encode(hashlib.sha256(data).digest()[:5]).decode("ascii")
    stem, extension = posixpath.splitext(path)
    return f"{stem}.{digest}{extension}"


def bundle(esbuild, modules, site, entry, options, imports):
    """Runs esbuild on `entry` in `modules`, writing into `site`; gives what
    it wrote, as site paths, for each input that is an entry or a file
    loaded as one (the modules' own names to the site's). Each output's
    imports, as its metafile tells them ([site path, kind]: a static
    import, a dynamic one, a file loaded as its address, a style sheet's
    url()), go into `imports` by the output's site path."""
    site = os.path.abspath(site)
    metafile = os.path.join(site, f".{entry}.meta.json")
    subprocess.run([os.path.abspath(esbuild), entry, f"--outdir={site}", f"--metafile={metafile}", *ESBUILD_OPTIONS,
                    *options], cwd=modules, check=True)
    with open(metafile, encoding="utf-8") as file:
        outputs = json.load(file)["outputs"]
    os.remove(metafile)
    names = {}

    def site_path(output):
        return os.path.relpath(os.path.join(modules, output), site).replace(os.sep, "/")

    for output, facts in outputs.items():
        name = site_path(output)
        if name.endswith(".map"):
            continue
        imports[name] = [[site_path(imported["path"]), imported["kind"]] for imported in facts.get("imports", [])
                         if not imported.get("external")]
        source = facts.get("entryPoint") or (list(facts["inputs"])[0] if len(facts["inputs"]) == 1 else None)
        if source:
            names[os.path.basename(source)] = name
    return names


def rewrite(text, names):
    """`text` with every quoted name of `names` replaced by its new name."""
    def named(found):
        return found[1] + names.get(found[2], found[2]) + found[3]
    return re.sub(r"""(["'])([^"'<>\s]+)(["'])""", named, text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("parts")
    parser.add_argument("site")
    parser.add_argument("esbuild")
    parser.add_argument("worker_source")
    arguments = parser.parse_args()
    modules = os.path.join(arguments.parts, "modules")
    others = os.path.join(arguments.parts, "site")
    site = arguments.site

    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    names = {}
    imports = {}
    # xterm.js's style sheet, which the terminal's module names as a file
    # rather than bundles, minified as the page's own style sheet is.
    subprocess.run([os.path.abspath(arguments.esbuild), "xterm.css", "--minify", "--allow-overwrite",
                    "--outfile=xterm.css", "--log-level=warning"], cwd=modules, check=True)
    names.update(bundle(arguments.esbuild, modules, site, "page.js",
                        ["--splitting", "--format=esm", "--loader:.wasm=file", "--loader:.css=file"], imports))
    names.update(bundle(arguments.esbuild, modules, site, "page.css", ["--loader:.woff2=file"], imports))
    chunks = [name for name in names.values() if name.endswith(".js")]
    if len(chunks) != 2:
        parser.error(f"the page's modules make {len(chunks)} chunks ({', '.join(sorted(chunks))}), not the page's "
                     "and the terminal's: a module that both import is split into a chunk of its own")

    pages = {}
    for base, dirs, files in os.walk(others):
        dirs.sort()
        for file_name in sorted(files):
            path = os.path.relpath(os.path.join(base, file_name), others).replace(os.sep, "/")
            with open(os.path.join(base, file_name), "rb") as file:
                data = file.read()
            if path in NAMED:
                pages[path] = data.decode("utf-8")
                continue
            names[path] = content_name(path, data)
            os.makedirs(os.path.dirname(os.path.join(site, names[path])), exist_ok=True)
            with open(os.path.join(site, names[path]), "wb") as file:
                file.write(data)
    for path, text in pages.items():
        with open(os.path.join(site, path), "w", encoding="utf-8", newline="\n") as file:
            file.write(rewrite(text, names))

    # Every file that the page and the manifest name is the site's, under
    # its new name.
    on_disk = set(service_worker.site_files(site))
    for path in pages:
        parsed = service_worker.PageReferences(every_link=True)
        with open(os.path.join(site, path), encoding="utf-8") as file:
            text = file.read()
        if path.endswith(".html"):
            parsed.feed(text)
            named = parsed.references
        else:
            named = [icon["src"] for icon in json.loads(text).get("icons", [])]
        missing = sorted(name for name in named if not re.match(r"^[a-z][a-z0-9+.-]*:|^#", name, re.I)
                         and name.split("#")[0] not in on_disk)
        if missing:
            parser.error(f"{path} names what the site does not have: {', '.join(missing)}")
    service_worker.write(site, arguments.worker_source, imports, arguments.esbuild)


if __name__ == "__main__":
    main()
