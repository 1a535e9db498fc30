"""What every case of the page shares: a player of the engine under test
(player.py), the site served as a static host serves it (static_host.py),
and the native game to compare with (native.py).

configure() is called once, by page_test.py, before any case runs."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import native
from player import Inexpressible, PATIENCE, Timeout
from static_host import StaticHost

settings = {}  # engine, site, screenshots


def configure(engine, site, native_game, getrandom_rig, screenshots, node_modules=None):
    native.configure(native_game, getrandom_rig)
    settings.update(engine=engine, site=site, screenshots=screenshots, node_modules=node_modules)


def new_player():
    """A browser of the engine under test, started afresh."""
    engine = settings["engine"]
    if engine == "chromium":
        from chromium_player import ChromiumPlayer
        return ChromiumPlayer()
    if engine == "firefox":
        from firefox_player import FirefoxPlayer
        return FirefoxPlayer(node_modules=settings["node_modules"])
    if engine == "webkit":
        from webkit_player import WebKitPlayer
        return WebKitPlayer()
    raise ValueError(f"no engine {engine}")


class ServedSite:
    """A copy of the site, readied for the player and served on 127.0.0.1
    for as long as the case needs it."""

    def __init__(self, player, source=None):
        self.scratch = tempfile.mkdtemp(prefix="kestrawn-site-")
        self.folder = os.path.join(self.scratch, "site")
        shutil.copytree(source or settings["site"], self.folder)
        player.prepare_site(self.folder)
        self.host = StaticHost(self.folder)
        self.origin = self.host.origin

    def sent(self):
        """The paths the host has answered, with their status, in order."""
        return [(path, status) for path, status, _ in self.host.sent]

    def stop(self):
        self.host.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)


def player_and_site():
    """A new browser of the engine under test, and a copy of the site
    readied for it and served."""
    player = new_player()
    try:
        return player, ServedSite(player)
    except Exception:
        player.quit()
        raise


def worker_release(folder):
    """The release that the build wrote into the site's service worker."""
    with open(os.path.join(folder, "service_worker.js"), encoding="utf-8") as file:
        source = file.read()
    start = source.index("const release = ") + len("const release = ")
    return json.JSONDecoder().raw_decode(source, start)[0]


def site_file(folder, stem, extension):
    """The site's file that the build names `stem`.DIGEST`extension`."""
    found = [name for name in os.listdir(folder) if name.startswith(stem + ".") and name.endswith(extension)
             and len(name) == len(stem) + 9 + len(extension)]
    assert len(found) == 1, f"the site has no one {stem}.*{extension}: {found}"
    return found[0]


# The releases that build_release() makes: the one a case begins with, and
# the one it publishes.
OLD, NEW = "old", "new"

# What has run of the page's modules, each as "RELEASE NAME".
MODULES_RUN = "return self.kestrawn_modules_run ?? []"


def build_release(player, folder, release, named_anew=True, plant=None):
    """The site in `folder` made afresh, as the build makes it, from the
    build's parts: every module of the page's, the game's glue and xterm.js
    among them, saying as it runs that it is `release`'s (MODULES_RUN); a
    NEW release with one byte of the page's title and one of the game's
    prompt changed, and the game's release (unless not `named_anew`)
    written again; `plant(modules)`, if given, changes the modules'
    sources first. What was in `folder` is gone, as when a host's site is
    replaced. Gives the worker's version."""
    build = os.path.dirname(os.path.abspath(settings["site"]))
    scripts = os.path.join(settings["source"], "cmake", "scripts")
    with tempfile.TemporaryDirectory(prefix="kestrawn-release-") as scratch:
        # Beside the site, as in the build (the source maps name the sources
        # from there).
        parts = os.path.join(scratch, "site-parts")
        for part in ("modules", "site"):
            shutil.copytree(os.path.join(build, "site-parts", part), os.path.join(parts, part))
        modules = os.path.join(parts, "modules")
        if release == NEW:
            for name, old, new in ((os.path.join("site", "index.html"), b"<title>Kestrawn</title>",
                                    b"<title>Kestrawm</title>"),
                                   (os.path.join("modules", "kestrawn.wasm"), b"what number will", b"what Number will")):
                with open(os.path.join(parts, name), "rb") as file:
                    content = file.read()
                assert content.count(old) == 1, f"{name} has no {old!r}"
                with open(os.path.join(parts, name), "wb") as file:
                    file.write(content.replace(old, new))
            if named_anew:
                subprocess.run([sys.executable, "-B", os.path.join(scripts, "game_release.py"), modules], check=True)
        if plant:
            plant(modules)
        for name in sorted(os.listdir(modules)):
            if name.endswith((".js", ".mjs")):
                with open(os.path.join(modules, name), "a", encoding="utf-8") as file:
                    file.write(f"\n(self.kestrawn_modules_run ??= []).push({json.dumps(release + ' ' + name)});\n")
        made = os.path.join(scratch, "site")
        subprocess.run([sys.executable, "-B", os.path.join(scripts, "build_site.py"), parts, made,
                        os.path.join(build, "npm", "node_modules", ".bin", "esbuild"),
                        os.path.join(settings["source"], "web", "service_worker.js")], check=True)
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        shutil.copytree(made, folder, dirs_exist_ok=True)
    player.prepare_site(folder)
    return worker_release(folder)["version"]


def publish_a_new_release(player, folder, named_anew=True):
    """A NEW release of the site in `folder` (build_release)."""
    return build_release(player, folder, NEW, named_anew)


def assert_runs_one_release(case, player, release):
    """The page on the screen has run the modules of `release` only: none of
    another release's, which a cache kept or the host now has, mixes with
    them."""
    # A view's modules have run once the view is shown, its switch enabled.
    player.wait_for("the view shown", player.switch_enabled)
    run = player.run(MODULES_RUN)
    case.assertIn(f"{release} kestrawn.js", run)
    case.assertEqual(sorted({name for name in run if not name.startswith(release + " ")}), [],
                     f"the page of the {release} release runs these modules of another")


def lasting(weight):
    """Marks a case that lasts about `weight` times as long as most of its
    theme's, so that the parts of a theme that ctest plays side by side are
    cut to last about as long as each other (page_test.py --part). It never
    bears on what a case finds."""
    def marked(case):
        case.weight = weight
        return case
    return marked


class PageCase(unittest.TestCase):
    """Cases that share one browser, and one served site, for the whole class;
    each case leaves the browser a desktop's again."""

    @classmethod
    def setUpClass(cls):
        cls.player, cls.site = player_and_site()
        cls.origin = cls.site.origin

    @classmethod
    def tearDownClass(cls):
        cls.player.quit()
        cls.site.stop()

    def setUp(self):
        # The page that an earlier case left is not this case's to check.
        self.player.checking = False
        self.player.as_desktop()

    # ---- the player's acts, as the cases say them ----------------------------

    def load(self, values, keep_choice=False):
        self.player.load(self.origin, values, keep_choice)

    def play(self, steps):
        self.player.play(steps)

    def wait_for_reads(self, count):
        self.player.wait_for_reads(count)

    def wait_for_end(self, games=1):
        self.player.wait_for_end(games)

    def record(self):
        return self.player.record()

    def view(self):
        return self.player.view()

    def drawn(self, read, expected):
        """What `read()` gives once it gives `expected`, or, if it never does,
        at the end of the wait: what a view shows is drawn a frame or more
        after the page has it (a terminal draws at the next animation frame,
        and an engine may draw it later still)."""
        try:
            self.player.wait_for("the view drawn", lambda: read() == expected)
        except Timeout:
            pass
        return read()

    def assert_terminal_shows(self, pieces):
        """The terminal shows the story of these pieces (native.story_pieces)
        as a terminal of its width tells it: the whole story when it fits on
        the screen, else its end."""

        def shown():
            told = native.terminal_rows(pieces, self.player.terminal_columns())
            rows = self.player.terminal_rows()
            on_screen = len(rows)
            while rows and not rows[-1]:
                rows.pop()
            return rows, told if len(told) < on_screen else told[-len(rows):]

        try:
            self.player.wait_for("the story drawn", lambda: shown()[0] == shown()[1])
        except Timeout:
            pass
        rows, wanted = shown()
        self.assertEqual(rows, wanted, "the terminal does not show the story as told")

    def screenshot(self, name):
        """A screenshot of the page as it stands, named for the engine."""
        if settings["screenshots"]:
            self.player.screenshot(os.path.join(settings["screenshots"], f"web-{settings['engine']}-{name}.png"))

    def assert_same_as_native(self, value, stdin, game=0, before=()):
        """Game `game`'s output, after the writes `before` that earlier pages
        of the same game made (a story that went on after a reload), is the
        native game's for the secret `value` makes and the input `stdin`,
        byte for byte and write for write, and it ended with status 0. Gives
        its writes on this page."""
        writes, errors = self.player.game(game)
        output, count = native.native_run(value, stdin)
        last, writes = writes, list(before) + writes
        self.assertEqual(b"".join(writes), output, "the page's standard output is not the native game's")
        self.assertEqual(len(writes), count, "the page received its output in another number of writes")
        self.assertEqual(errors, [], "the page's game wrote to standard error")
        self.assertEqual(self.record()["ends"][game], 0)
        self.assertEqual(self.record()["errors"], [], "the page's scripts failed")
        return last


__all__ = ["PageCase", "ServedSite", "configure", "new_player", "player_and_site", "worker_release", "site_file",
           "build_release", "publish_a_new_release", "assert_runs_one_release", "OLD", "NEW", "MODULES_RUN",
           "settings", "PATIENCE", "Timeout", "Inexpressible"]
