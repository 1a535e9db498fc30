"""The site's files as a browser installs and keeps them: its font, icons
and manifest, the iPhone's home-screen icon, its service worker's list of
files, its policy. (How the site plays offline, takes a new release and is
installed, in each engine: cases_offline.py.)

    site_test.py --site DIR --source DIR [unittest arguments]

--source is the repository (for game/script.hpp and the build's scripts).
"""

import argparse
import base64
import hashlib
import html
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

options = None  # the command line's --site, --source, ...

BACKGROUND = "#101418"


def read_png(path):
    """A PNG's width, height, and rows of RGBA bytes (of an 8-bit picture in
    RGB, RGBA or a palette, not interlaced, as the build's tools write them)."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    channels = {2: 3, 3: 1, 6: 4}.get(colour)
    assert depth == 8 and channels and interlace == 0, f"{path}: not 8-bit RGB, RGBA or palette"
    palette = chunks.get(b"PLTE", b"")
    opacity = chunks.get(b"tRNS", b"")
    colours = [palette[3 * n:3 * n + 3] + (opacity[n:n + 1] or b"\xff") for n in range(len(palette) // 3)]
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            up_left = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - up_left
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - up_left), 2, up_left))
                line[x] = (line[x] + nearest[2]) & 255
        previous = line
        if colour == 3:
            rows.append(b"".join(colours[index] for index in line))
        elif colour == 2:
            rows.append(b"".join(bytes(line[x:x + 3]) + b"\xff" for x in range(0, stride, 3)))
        else:
            rows.append(bytes(line))
    return width, height, rows


def worker_release(site):
    """The release that the build wrote into the site's service worker."""
    with open(os.path.join(site, "service_worker.js"), encoding="utf-8") as file:
        source = file.read()
    found = re.search(r"^const release = (\{.*?^\});$", source, re.M | re.S)
    assert found, "the worker has no release filled in"
    return json.loads(found[1])


def game_summary():
    """The game's one summary, as the build has it."""
    return subprocess.run([os.path.join(options.source, "tools", "facts"), "summary"], check=True,
                          stdout=subprocess.PIPE, encoding="utf-8").stdout.strip()


def page_policy(site):
    with open(os.path.join(site, "index.html"), encoding="utf-8") as file:
        found = re.search(r'<meta http-equiv="Content-Security-Policy"\s+content="([^"]*)"', file.read())
    assert found, "index.html has no Content-Security-Policy"
    return {part.split()[0]: part.split()[1:] for part in found[1].split(";") if part.strip()}


# A name that carries its file's digest, as the build writes it.
CONTENT_NAME = re.compile(r"^((?:[^/]+/)*[^/]+)\.[A-Z2-7]{8}(\.[a-z0-9]+(?:\.map)?)$")


def read_text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def site_file(stem, extension, folder=""):
    """The site's file that the build names `stem`.DIGEST`extension`."""
    found = [name for name in os.listdir(os.path.join(options.site, folder))
             if (CONTENT_NAME.match(name) or [None, None])[1] == stem and name.endswith(extension)]
    assert len(found) == 1, f"the site has no one {stem}.*{extension}: {found}"
    return found[0]


def site_names(site):
    return {os.path.relpath(os.path.join(base, name), site) for base, _, files in os.walk(site) for name in files}


def site_contents(site):
    """Each file's digest, by its path, but the source maps', which name the
    sources where the build found them."""
    contents = {}
    for path in site_names(site):
        if not path.endswith(".map"):
            with open(os.path.join(site, path), "rb") as file:
                contents[path] = hashlib.sha256(file.read()).hexdigest()
    return contents


def build_site(parts, site):
    """The build's assembly of the site, from `parts` into `site`."""
    build = os.path.dirname(os.path.abspath(options.site))
    subprocess.run([sys.executable, "-B", os.path.join(options.source, "cmake", "scripts", "build_site.py"), parts,
                    site, os.path.join(build, "npm", "node_modules", ".bin", "esbuild"),
                    os.path.join(options.source, "web", "service_worker.js")], check=True)


class PageLinks(html.parser.HTMLParser):
    """A page's <link> elements, each as its attributes."""

    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attributes):
        if tag == "link":
            self.links.append(dict(attributes))


class SiteFilesTest(unittest.TestCase):
    def site_path(self, *parts):
        return os.path.join(options.site, *parts)

    def test_the_font_is_woff2_and_has_every_character_of_the_story(self):
        from fontTools.ttLib import TTFont
        sys.path.insert(0, os.path.join(options.source, "cmake", "scripts"))
        from story_text import story_texts

        font_file = self.site_path(site_file("DejaVuSansMono", ".woff2"))
        with open(font_file, "rb") as file:
            self.assertEqual(file.read(4), b"wOF2", "the font is not WOFF2")
        font = TTFont(font_file)
        characters = set(font.getBestCmap())
        with open(os.path.join(options.source, "game", "script.hpp"), encoding="utf-8") as file:
            story = "".join(story_texts(file.read()))
        self.assertIn("what number will you enter", story, "the story's texts were not read")
        self.assertIn("\u2665", story)
        wanted = {
            "the story": {ord(c) for c in story if c != "\n"},
            "printable ASCII": set(range(0x20, 0x7F)),
            "Latin-1": set(range(0xA0, 0x100)),
            "general punctuation (dashes, quotes, the ellipsis)": {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D,
                                                                  0x2026},
            "box drawing (the page's rule between games)": {0x2500},
            "the euro sign": {0x20AC},
        }
        for name, wanted_characters in wanted.items():
            with self.subTest(name):
                missing = sorted(f"U+{c:04X}" for c in wanted_characters - characters)
                self.assertEqual(missing, [], f"the font lacks characters of {name}")
        # Cut down: not DejaVu's thousands of characters.
        self.assertLess(len(characters), 600)

    def test_the_manifest_lets_the_page_be_installed_with_its_icons(self):
        with open(self.site_path("manifest.webmanifest"), encoding="utf-8") as file:
            manifest = json.load(file)
        expected = {"name": "Kestrawn", "short_name": "Kestrawn", "description": game_summary(), "start_url": "./",
                    "scope": "./", "display": "standalone", "theme_color": BACKGROUND,
                    "background_color": BACKGROUND}
        for field, value in expected.items():
            self.assertEqual(manifest.get(field), value, f"the manifest's {field}")
        self.assertIn("id", manifest)
        sizes = {}
        for icon in manifest["icons"]:
            with self.subTest(icon["src"]):
                width, height, rows = read_png(self.site_path(icon["src"]))
                self.assertEqual(f"{width}x{height}", icon["sizes"])
                self.assertEqual(icon["type"], "image/png")
                sizes.setdefault(icon.get("purpose", "any"), set()).add(width)
                if icon.get("purpose") == "maskable":
                    self.assert_within_the_safe_zone(width, rows)
        self.assertEqual(sizes.get("any"), {192, 512}, "icons at 192 and 512 pixels")
        self.assertTrue(sizes.get("maskable"), "no maskable icon")

    def assert_within_the_safe_zone(self, size, rows, name="the maskable icon"):
        """An icon that a mask crops is opaque, its ground the page's
        background, and everything else within the circle of 40 % of its size
        around its middle, which every mask keeps; and the drawing is there."""
        ground = bytes.fromhex(BACKGROUND[1:]) + b"\xff"
        outside = drawn = 0
        radius = 0.4 * size
        for y, row in enumerate(rows):
            for x in range(size):
                pixel = row[4 * x:4 * x + 4]
                self.assertEqual(pixel[3], 255, f"{name} is not opaque at ({x}, {y})")
                if pixel != ground:
                    drawn += 1
                    if (x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2 > radius ** 2:
                        outside += 1
        self.assertEqual(outside, 0, f"{name} draws outside its safe zone")
        self.assertGreater(drawn, size * size // 10, f"{name} is (nearly) blank")

    def test_an_iphone_adds_the_page_to_its_home_screen_with_an_opaque_icon(self):
        # iOS takes the home screen's icon from the page, not the manifest,
        # fills a clear ground with black and rounds the corners off: it is
        # 180 pixels, opaque on the page's background, drawn within the
        # same circle as the maskable icon.
        parser = PageLinks()
        with open(self.site_path("index.html"), encoding="utf-8") as file:
            parser.feed(file.read())
        named = [link.get("href") for link in parser.links
                 if "apple-touch-icon" in (link.get("rel") or "").lower().split()]
        self.assertEqual(len(named), 1, "index.html names no one apple-touch-icon")
        self.assertTrue(os.path.isfile(self.site_path(named[0])), f"{named[0]} is not in the site")
        width, height, rows = read_png(self.site_path(named[0]))
        self.assertEqual((width, height), (180, 180))
        self.assert_within_the_safe_zone(width, rows, "the home screen's icon")
        # Only adding the page to the home screen fetches it.
        kept = {file["path"]: file["later"] for file in worker_release(options.site)["files"]}
        self.assertIs(kept.get(named[0]), True, "the worker does not keep the home screen's icon later")

    def test_the_worker_lists_every_file_of_the_site(self):
        release = worker_release(options.site)
        paths = [file["path"] for file in release["files"]]
        on_disk = []
        for base, _, files in os.walk(options.site):
            for name in files:
                on_disk.append(os.path.relpath(os.path.join(base, name), options.site))
        expected = sorted("./" if path == "index.html" else path for path in on_disk
                          if path != "service_worker.js" and not path.endswith(".map"))
        self.assertEqual(sorted(paths), expected, "the worker's list is not the site's files")
        for file in release["files"]:
            if file["path"] not in ("./", "manifest.webmanifest"):
                self.assertNotIn("integrity", file, f"{file['path']} is named by its content, and needs no digest")
                continue
            with open(self.site_path("index.html" if file["path"] == "./" else file["path"]), "rb") as opened:
                digest = "sha256-" + base64.b64encode(hashlib.sha256(opened.read()).digest()).decode()
            self.assertEqual(file["integrity"], digest, f"{file['path']}: the worker's digest is stale")
        later = {file["path"] for file in release["files"] if file["later"]}
        # What every visit loads is kept at once; the terminal when shown,
        # the licences when read.
        scripts = re.findall(r'<script type="module" src="([^"]+)"', read_text(self.site_path("index.html")))
        self.assertEqual(len(scripts), 1, "the page has not one script")
        for needed in ("./", scripts[0], site_file("kestrawn", ".wasm"), "manifest.webmanifest"):
            self.assertNotIn(needed, later)
        for kept_later in (site_file("terminal_view", ".js"), site_file("xterm", ".css"),
                           "licences/" + site_file("kestrawn", ".txt", "licences")):
            self.assertIn(kept_later, later)

    def test_every_file_but_the_page_the_worker_and_the_manifest_is_named_by_its_content(self):
        # A module of the page's changed by a byte makes a new release: the
        # chunk it is in, and each file that names that chunk, under new
        # names, a new page and a new worker; every other file keeps its name,
        # so that a new release keeps it without the network. The same parts
        # make the same site.
        before = site_names(options.site)
        for path in before:
            if path not in ("index.html", "manifest.webmanifest", "service_worker.js"):
                self.assertRegex(path, CONTENT_NAME, "a file of the site is not named by its content")
        self.assertEqual(len(sorted(path for path in before if path.endswith(".js") and "." in path[:-3])), 2,
                         "the page is not in two chunks, its own and the terminal's")
        with tempfile.TemporaryDirectory() as scratch:
            # Beside the site, as in the build: the source maps name the
            # sources from there, and the chunks' names are of them too.
            parts = os.path.join(scratch, "site-parts")
            for part in ("modules", "site"):
                shutil.copytree(os.path.join(os.path.dirname(options.site), "site-parts", part),
                                os.path.join(parts, part))
            again = os.path.join(scratch, "again")
            build_site(parts, again)
            self.assertEqual(site_contents(again), site_contents(options.site), "the same parts made another site")
            with open(os.path.join(parts, "modules", "line_editor.js"), "a", encoding="utf-8") as file:
                file.write("\n")
            changed = os.path.join(scratch, "changed")
            build_site(parts, changed)
            after = site_names(changed)
            with open(os.path.join(changed, "service_worker.js"), "rb") as file:
                worker = file.read()
        renamed = sorted(before - after)
        self.assertEqual([CONTENT_NAME.match(path)[1] for path in renamed if path.endswith(".js")],
                         ["page", "terminal_view"], "the changed chunk, and the one that names it, are named anew")
        self.assertEqual(sorted(path for path in renamed if not path.endswith((".js", ".js.map"))), [],
                         "files that did not change were named anew")
        with open(self.site_path("service_worker.js"), "rb") as file:
            self.assertNotEqual(file.read(), worker, "a new release is not a new worker")

    def test_the_page_describes_the_game_by_its_summary(self):
        with open(self.site_path("index.html"), encoding="utf-8") as file:
            found = re.findall(r'<meta name="description" content="([^"]*)">', file.read())
        self.assertEqual([html.unescape(text) for text in found], [game_summary()],
                         "the page's description is not the game's summary")

    def test_the_policy_stays_strict(self):
        policy = page_policy(options.site)
        # Nothing but what is named, each kind from the site alone.
        self.assertEqual(policy.get("default-src"), ["'none'"])
        # The one script written into the page (the one that says the page
        # could not start) is allowed by its digest, and nothing else inline.
        inline = re.findall(r"<script>(.*?)</script>", read_text(self.site_path("index.html")), re.S)
        self.assertEqual(len(inline), 1, "the page has not one script of its own inline")
        digest = base64.b64encode(hashlib.sha256(inline[0].encode("utf-8")).digest()).decode()
        self.assertEqual(policy.get("script-src"), ["'self'", "'wasm-unsafe-eval'", f"'sha256-{digest}'"],
                         "the policy does not allow the page's inline script by its digest, and nothing more")
        for directive in ("style-src", "connect-src", "font-src", "img-src", "worker-src", "manifest-src"):
            self.assertEqual(policy.get(directive), ["'self'"], directive)
        self.assertEqual(policy.get("object-src", ["'none'"]), ["'none'"])
        for directive, sources in policy.items():
            for loose in ("'unsafe-inline'", "'unsafe-eval'", "*", "data:", "blob:", "http:", "https:"):
                self.assertNotIn(loose, sources, f"{directive} allows {loose}")


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--source", required=True)
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
