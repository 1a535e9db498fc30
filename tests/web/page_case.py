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


def site_modules(folder):
    """The page's modules in the site: its scripts but the service worker."""
    return sorted(name for name in os.listdir(folder) if name.endswith(".js") and name != "service_worker.js")


def mark_as_new(folder, name):
    """The module `name` of the site, which says, as it runs, that it is the
    new release's (NEW_MODULES)."""
    with open(os.path.join(folder, name), "a", encoding="utf-8") as file:
        file.write(f"\n(self.kestrawn_new_modules ??= []).push({json.dumps(name)});\n")


# The page's modules that have run as the new release's, by name.
NEW_MODULES = "return self.kestrawn_new_modules ?? []"

# The page's modules that the page has loaded, by name.
LOADED_MODULES = """
return performance.getEntriesByType('resource')
    .map(entry => new URL(entry.name))
    .filter(url => url.origin === location.origin)
    .map(url => url.pathname.slice(1));
"""


def publish_a_new_release(folder, named_anew=True):
    """A new release of the site in `folder`, as the build makes one: one byte
    of the page's title and one of the game's prompt changed, and each of
    its modules marked as the new release's (NEW_MODULES), under the same
    file names, the game's release (unless not `named_anew`) and the service
    worker written again. Gives the worker's version."""
    for name, old, new in (("index.html", b"<title>Kestrawn</title>", b"<title>Kestrawm</title>"),
                           ("kestrawn.wasm", b"what number will", b"what Number will")):
        with open(os.path.join(folder, name), "rb") as file:
            content = file.read()
        assert content.count(old) == 1, f"{name} has no {old!r}"
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content.replace(old, new))
    modules = site_modules(folder)
    for name in modules:
        if name != "game_release.js":
            mark_as_new(folder, name)
    scripts = os.path.join(settings["source"], "cmake", "scripts")
    if named_anew:
        subprocess.run([sys.executable, os.path.join(scripts, "game_release.py"), folder], check=True)
    mark_as_new(folder, "game_release.js")
    subprocess.run([sys.executable, os.path.join(scripts, "service_worker.py"), folder,
                    os.path.join(settings["source"], "web", "service_worker.js")], check=True)
    return worker_release(folder)["version"]


def assert_runs_one_release(case, player, folder):
    """The page on the screen runs the new release's modules only: no module
    of the old one, which a cache kept, mixes with them."""
    # A view's modules have run once the view is shown, its switch enabled.
    player.wait_for("the view shown", player.switch_enabled)
    modules = set(site_modules(folder))
    loaded = {name for name in player.run(LOADED_MODULES) if name in modules}
    case.assertIn("kestrawn.js", loaded)
    case.assertEqual(sorted(loaded - set(player.run(NEW_MODULES))), [],
                     "the page runs these modules of the old release")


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


__all__ = ["PageCase", "ServedSite", "configure", "new_player", "player_and_site", "worker_release",
           "publish_a_new_release", "settings", "PATIENCE", "Timeout", "Inexpressible"]
