"""The site as a browser installs and keeps it: its font, icons and manifest,
its service worker's list of files, its policy; and in headless Chromium, a
game played with the network gone after one visit, a new release that
reaches a returning player, and the browser's own check that the page can
be installed.

    site_test.py --site DIR --source DIR --native-game PROGRAM
                 --getrandom-rig RIG [unittest arguments]

--source is the repository (for game/script.hpp and the build's scripts).
SiteFilesTest reads the files only; SiteInBrowserTest serves the site as a
static host does (tests/web/static_host.py), each case in a new browser
profile, and plays it through the DevTools protocol as a player's device
does. Every wait is for something the page or the browser does, bounded only
so that a page that never does it fails rather than hangs.
"""

import argparse
import base64
import hashlib
import html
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

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

from static_host import StaticHost

options = None  # the command line's --site, --source, ...

PATIENCE = 60
SECRET_417 = 1002  # the fake generator's value that makes the secret 417
BACKGROUND = "#101418"

# Fixes the secret as the getrandom rig fixes the native game's, and keeps
# what the page tells of each game (its documented events).
RECORDER = r"""
(() => {
    const value = SECRET_VALUE;
    Crypto.prototype.getRandomValues = function (array) {
        const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
        for (let at = 0; at < bytes.length; at++) {
            bytes[at] = (value >>> (8 * (at % 4))) & 255;
        }
        return array;
    };
    const record = window.kestrawn_record = { out: [], reads: 0, ends: [], violations: [] };
    const base64 = bytes => btoa(Array.from(bytes, byte => String.fromCharCode(byte)).join(''));
    document.addEventListener('kestrawn-output', event => {
        if (event.detail.stream === 1) {
            record.out.push(base64(event.detail.bytes));
        }
    });
    document.addEventListener('kestrawn-read', () => { record.reads += 1; });
    document.addEventListener('kestrawn-end', event => record.ends.push(event.detail.status));
    document.addEventListener('securitypolicyviolation', event =>
        record.violations.push(event.effectiveDirective + ' ' + event.blockedURI));
})();
""".replace("SECRET_VALUE", str(SECRET_417))

# Resolves once a service worker controls the page.
CONTROLLED = """
const done = arguments[arguments.length - 1];
if (navigator.serviceWorker.controller) {
    done(true);
} else {
    navigator.serviceWorker.addEventListener('controllerchange', () => done(true), { once: true });
}
"""

CACHE_NAMES = "caches.keys().then(arguments[arguments.length - 1])"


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


class SiteFilesTest(unittest.TestCase):
    def site_path(self, *parts):
        return os.path.join(options.site, *parts)

    def test_the_font_is_woff2_and_has_every_character_of_the_story(self):
        from fontTools.ttLib import TTFont
        sys.path.insert(0, os.path.join(options.source, "cmake", "scripts"))
        from story_text import story_texts

        with open(self.site_path("DejaVuSansMono.woff2"), "rb") as file:
            self.assertEqual(file.read(4), b"wOF2", "the font is not WOFF2")
        font = TTFont(self.site_path("DejaVuSansMono.woff2"))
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

    def assert_within_the_safe_zone(self, size, rows):
        """A maskable icon is opaque, its ground the page's background, and
        everything else within the circle of 40 % of its size around its
        middle, which every mask keeps."""
        ground = bytes.fromhex(BACKGROUND[1:]) + b"\xff"
        outside = 0
        radius = 0.4 * size
        for y, row in enumerate(rows):
            for x in range(size):
                pixel = row[4 * x:4 * x + 4]
                self.assertEqual(pixel[3], 255, f"the maskable icon is not opaque at ({x}, {y})")
                if pixel != ground and (x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2 > radius ** 2:
                    outside += 1
        self.assertEqual(outside, 0, "the maskable icon draws outside its safe zone")

    def test_the_worker_lists_every_file_of_the_site_and_a_new_release_is_a_new_worker(self):
        sys.path.insert(0, os.path.join(options.source, "cmake", "scripts"))
        import service_worker

        release = worker_release(options.site)
        paths = [file["path"] for file in release["files"]]
        on_disk = []
        for base, _, files in os.walk(options.site):
            for name in files:
                on_disk.append(os.path.relpath(os.path.join(base, name), options.site))
        expected = sorted("./" if path == "index.html" else path for path in on_disk if path != "service_worker.js")
        self.assertEqual(sorted(paths), expected, "the worker's list is not the site's files")
        for file in release["files"]:
            with open(self.site_path("index.html" if file["path"] == "./" else file["path"]), "rb") as opened:
                digest = "sha256-" + base64.b64encode(hashlib.sha256(opened.read()).digest()).decode()
            self.assertEqual(file["integrity"], digest, f"{file['path']}: the worker's digest is stale")
        later = {file["path"] for file in release["files"] if file["later"]}
        # What every visit loads is kept at once; the licences when read.
        for needed in ("./", "kestrawn.js", "kestrawn.wasm", "page.js", "offline.js", "manifest.webmanifest"):
            self.assertNotIn(needed, later)
        self.assertIn("licences/kestrawn.txt", later)

        # One byte of one file changed, under the same name: a new version.
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "site")
            shutil.copytree(options.site, copy)
            with open(os.path.join(copy, "page.css"), "ab") as file:
                file.write(b"\n")
            subprocess.run([sys.executable, service_worker.__file__, copy,
                            os.path.join(options.source, "web", "service_worker.js")], check=True)
            again = worker_release(copy)
        self.assertNotEqual(again["version"], release["version"], "a new release keeps the old version")

    def test_the_page_describes_the_game_by_its_summary(self):
        with open(self.site_path("index.html"), encoding="utf-8") as file:
            found = re.findall(r'<meta name="description" content="([^"]*)">', file.read())
        self.assertEqual([html.unescape(text) for text in found], [game_summary()],
                         "the page's description is not the game's summary")

    def test_the_policy_stays_strict(self):
        policy = page_policy(options.site)
        self.assertEqual(policy.get("default-src"), ["'self'"])
        self.assertEqual(policy.get("script-src"), ["'self'", "'wasm-unsafe-eval'"])
        self.assertEqual(policy.get("style-src"), ["'self'"])
        self.assertEqual(policy.get("object-src"), ["'none'"])
        for directive in ("worker-src", "manifest-src"):
            self.assertIn(policy.get(directive, ["'self'"]), (["'self'"],), directive)
        for directive, sources in policy.items():
            for loose in ("'unsafe-inline'", "'unsafe-eval'", "*", "data:", "blob:", "http:", "https:"):
                self.assertNotIn(loose, sources, f"{directive} allows {loose}")


class SiteInBrowserTest(unittest.TestCase):
    def setUp(self):
        self.profile = tempfile.mkdtemp(prefix="kestrawn-chromium-")
        self.scratch = tempfile.mkdtemp(prefix="kestrawn-site-")
        self.site = os.path.join(self.scratch, "site")
        shutil.copytree(options.site, self.site)
        self.host = StaticHost(self.site)
        chrome = webdriver.ChromeOptions()
        chrome.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-default-apps", "--disable-extensions", "--window-size=1000,800",
                     f"--user-data-dir={self.profile}"] + (["--no-sandbox"] if os.geteuid() == 0 else []):
            chrome.add_argument(flag)
        try:
            self.browser = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                            options=chrome)
        except Exception:
            self.host.stop()
            raise
        self.browser.set_page_load_timeout(PATIENCE)
        self.browser.set_script_timeout(PATIENCE)
        self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})

    def tearDown(self):
        self.browser.quit()
        self.host.stop()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.scratch, ignore_errors=True)

    # ---- driving the page ------------------------------------------------

    def as_phone(self):
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 360, "height": 740, "deviceScaleFactor": 3, "mobile": True})
        self.browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def wait_for(self, what, condition):
        WebDriverWait(self.browser, PATIENCE, poll_frequency=0.05).until(lambda _: condition(), what)

    def record(self):
        return self.browser.execute_script("return window.kestrawn_record")

    def open_page(self):
        """Opens the page (again) and waits for the game's first read."""
        self.browser.get(self.host.origin + "/")
        self.wait_for("the game's first read", lambda: self.record()["reads"] >= 1)

    def wait_until_kept(self):
        """Waits until the page's service worker controls it, which it does
        once it has kept the release."""
        self.assertTrue(self.browser.execute_async_script(CONTROLLED))

    def enter(self, line):
        """A line as a phone's keyboard gives it: the text, then Enter."""
        self.browser.execute_cdp_cmd("Input.insertText", {"text": line})
        for kind in ("rawKeyDown", "char", "keyUp"):
            self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r",
                "unmodifiedText": "\r"})

    def play(self, lines, to_the_end=True):
        """Types each line at the game's read, then waits for the game's end
        or, short of the end, for its next read."""
        reads = self.record()["reads"]
        for line in lines:
            self.wait_for(f"the game's read number {reads}", lambda: self.record()["reads"] >= reads)
            self.enter(line)
            reads += 1
        if to_the_end:
            self.wait_for("the game's end", lambda: self.record()["ends"])
        else:
            self.wait_for(f"the game's read number {reads}", lambda: self.record()["reads"] >= reads)

    def output(self):
        return b"".join(base64.b64decode(write) for write in self.record()["out"])

    def native_output(self, stdin):
        done = subprocess.run([options.getrandom_rig, "fill", str(SECRET_417), options.native_game], input=stdin,
                              stdout=subprocess.PIPE, check=True)
        return done.stdout

    # ---- the cases -------------------------------------------------------

    def play_offline_after_one_visit(self):
        self.open_page()
        self.wait_until_kept()
        # The network gone: the host stops, and the browser is offline. Its
        # HTTP cache is emptied, as one visit's lifetimes run out, so that
        # only what the worker keeps is there.
        self.host.stop()
        self.browser.execute_cdp_cmd("Network.enable", {})
        self.browser.execute_cdp_cmd("Network.clearBrowserCache", {})
        self.browser.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        self.open_page()
        self.play(["500", "416", "417"])
        self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
        self.assertEqual(self.record()["ends"], [0])
        self.assertEqual(self.record()["violations"], [])

    def test_after_one_visit_the_story_plays_offline_on_a_phone(self):
        self.as_phone()
        self.play_offline_after_one_visit()

    def test_after_one_visit_the_story_plays_offline_on_a_wide_screen(self):
        self.play_offline_after_one_visit()

    def test_a_phones_first_visit_fetches_nothing_more_to_keep_the_site(self):
        # The worker keeps what the visit has loaded from the browser's HTTP
        # cache, and what every visit loads is all it keeps at once: no file
        # crosses the network that the page did not ask for (the browser's
        # own fetches for installing aside), nor any file twice; and every
        # file kept at once is one the visit loaded.
        self.as_phone()
        self.open_page()
        self.wait_until_kept()
        asked = {"/"} | {"/" + url.split("/", 3)[3] for url in self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")}
        with open(os.path.join(self.site, "manifest.webmanifest"), encoding="utf-8") as file:
            for_installing = {"/service_worker.js", "/manifest.webmanifest"} | {
                "/" + icon["src"] for icon in json.load(file)["icons"]}
        sent = [path for path, status, _ in self.host.sent if status == 200]
        self.assertEqual(sorted(set(sent) - asked - for_installing), [],
                         "keeping the site fetched files that the visit did not load")
        self.assertEqual(sorted(path for path in set(sent) if sent.count(path) > 1), [],
                         "files fetched twice")
        kept_at_once = {"/" + ("" if file["path"] == "./" else file["path"])
                        for file in worker_release(self.site)["files"] if not file["later"]}
        self.assertEqual(sorted(kept_at_once - asked - for_installing), [],
                         "the worker keeps at once files that a phone's visit does not load")

    def publish_a_new_release(self):
        """The new release: one byte of the page's title and one of the
        game's prompt, under the same file names. Gives its version."""
        for name, old, new in (("index.html", b"<title>Kestrawn</title>", b"<title>Kestrawm</title>"),
                               ("kestrawn.wasm", b"what number will", b"what Number will")):
            with open(os.path.join(self.site, name), "rb") as file:
                content = file.read()
            self.assertEqual(content.count(old), 1, f"{name} has no {old!r}")
            with open(os.path.join(self.site, name), "wb") as file:
                file.write(content.replace(old, new))
        subprocess.run([sys.executable, os.path.join(options.source, "cmake", "scripts", "service_worker.py"),
                        self.site, os.path.join(options.source, "web", "service_worker.js")], check=True)
        return worker_release(self.site)["version"]

    def wait_for_the_new_release_kept(self, version):
        self.wait_for("the new release kept in place of the old",
                      lambda: [name.endswith(" " + version) for name in
                               self.browser.execute_async_script(CACHE_NAMES)] == [True])

    def shows_the_new_release(self):
        # Asked while the page may be opening again: a page that is going
        # away answers nothing, and is not yet the new release.
        try:
            return self.browser.title == "Kestrawm" and b"what Number will" in self.output()
        except WebDriverException:
            return False

    def test_a_new_release_reaches_a_returning_player_at_the_next_visit(self):
        self.open_page()
        self.wait_until_kept()
        old_names = self.browser.execute_async_script(CACHE_NAMES)
        version = self.publish_a_new_release()

        # The old worker answers this visit, and the new release is found
        # and kept meanwhile; the player has typed nothing, so the page
        # opens again as the new release, whole.
        self.open_page()
        self.wait_for("the new release on the screen", self.shows_the_new_release)
        self.wait_for_the_new_release_kept(version)
        self.assertNotEqual(self.browser.execute_async_script(CACHE_NAMES), old_names)
        self.assertTrue(self.output().startswith(b"Kestrawn"), "the story did not start")
        self.assertNotIn(b"what number will", self.output())
        self.assertEqual(self.record()["violations"], [])

    def test_a_new_release_leaves_a_story_begun_alone_and_comes_at_the_next_reload(self):
        self.open_page()
        self.wait_until_kept()
        # The new release's game is held at the host, so that the new worker
        # is still keeping the release while the player types.
        game = self.host.hold("/kestrawn.wasm")
        version = self.publish_a_new_release()
        self.open_page()
        self.wait_for("the new release being kept", lambda: self.browser.execute_async_script(
            "navigator.serviceWorker.getRegistration().then(found => arguments[0](Boolean(found?.installing)))"))
        self.play(["500"], to_the_end=False)
        self.browser.execute_script("""
            window.kestrawn_taken_over = false;
            navigator.serviceWorker.addEventListener('controllerchange', () => { window.kestrawn_taken_over = true; });
            """)
        game.set()
        self.wait_for_the_new_release_kept(version)
        self.wait_for("the new worker taking over the page",
                      lambda: self.browser.execute_script("return window.kestrawn_taken_over"))
        # The story goes on where the player is, in the old release.
        self.play(["416", "417"])
        self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
        self.assertEqual(self.browser.title, "Kestrawn")
        # And the next visit is the new release.
        self.open_page()
        self.assertEqual(self.browser.title, "Kestrawm", "the next reload shows the old page")
        self.wait_for("the new prompt", lambda: b"what Number will" in self.output())

    def test_the_browser_finds_the_page_installable(self):
        self.open_page()
        self.wait_until_kept()
        errors = self.browser.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        self.assertEqual(errors, [], "Chromium would not install the page")
        manifest = self.browser.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest.get("errors"), [], "the manifest has errors")
        theme = self.browser.execute_script(
            "return document.querySelector('meta[name=\"theme-color\"]')?.content")
        self.assertEqual(theme, BACKGROUND, "the page's theme colour is not the manifest's")
        # The installed page opens on its own background (in the dark scheme,
        # which the manifest's colours are).
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                     {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        ground = self.browser.execute_script("return getComputedStyle(document.body).backgroundColor")
        self.assertEqual(ground, "rgb(%d, %d, %d)" % tuple(bytes.fromhex(BACKGROUND[1:])),
                         "the manifest's background is not the page's")
        self.assertEqual(self.record()["violations"], [], "the worker or the manifest broke the page's policy")


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--native-game")
    parser.add_argument("--getrandom-rig")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
