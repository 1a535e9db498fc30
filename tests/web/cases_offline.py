"""The site as a browser keeps it: after one visit, a game played in every
view with the network gone, on a phone and a wide screen; a phone's first
visit, which shows its first prompt before it keeps anything, and then keeps
the whole release, each file once; a new release, which comes at the next
visit and moves nothing on the screen, and leaves a story begun alone;
storage that stays bounded whatever the installs do, and a full one, which
fails nothing the host serves; and nothing asked of another host. Each case
in a browser of its own, on a copy of the site of its own."""

import json
import os
import unittest

import native
from page_case import (NEW, OLD, ServedSite, assert_runs_one_release, build_release, lasting, player_and_site,
                       publish_a_new_release, settings, site_file, worker_release)
from player import Inexpressible
from page_texts import CACHES_KEPT, CONTROLLED, RELEASES_KEPT, SECRET_417, UPDATE

# Notes the page on the screen, so that a page opened again is told from
# it, and when a new worker takes it over.
NOTE_THE_PAGE = """
window.kestrawn_the_same_page = true;
window.kestrawn_taken_over = false;
navigator.serviceWorker.addEventListener('controllerchange', () => { window.kestrawn_taken_over = true; });
"""

# The page's worker registered, resolved once the browser has begun to
# install it (if it is a new one).
REGISTER = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' })
    .then(() => done(true), error => done(String(error)));
"""

# Whether no worker is being installed or waiting (there may be none at
# all: a first install that failed leaves none).
NOT_INSTALLING = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(found => done(!found?.installing && !found?.waiting));
"""

# Whether the worker is neither being installed nor waiting.
SETTLED = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(found => done(Boolean(found?.active && !found.installing && !found.waiting)));
"""

class OfflineCases(unittest.TestCase):
    def setUp(self):
        self.player, self.site = player_and_site()
        self.origin = self.site.origin
        self.player.as_desktop()

    def tearDown(self):
        self.player.quit()
        self.site.stop()

    # ---- the player's acts ------------------------------------------------

    def open_page(self):
        """Opens the page (again), its secret 417, and waits for the game's
        first read."""
        self.player.load(self.origin, [SECRET_417], keep_choice=True)

    def wait_until_kept(self):
        """Waits until the page's service worker controls it, which it does
        once it has kept the release."""
        self.assertTrue(self.player.run_async(CONTROLLED))

    def play(self, lines, to_the_end=True):
        """Types each line at the game's read, then waits for the game's end
        or, short of the end, for its next read."""
        reads = self.player.record()["reads"]
        self.player.play([("line", line) for line in lines])
        if to_the_end:
            self.player.wait_for_end()
        else:
            self.player.wait_for_reads(reads + len(lines))

    def output(self):
        return b"".join(self.player.game()[0])

    def native_output(self, stdin):
        return native.native_run(SECRET_417, stdin)[0]

    # ---- offline after one visit --------------------------------------------

    def play_offline_after_one_visit(self, phone, other_view):
        """One visit (on a phone, or a wide screen), in the view that screen
        opens with; then, the network gone, the page opened again, in the
        other view if `other_view`, and a game played to its end."""
        if phone:
            self.player.as_phone()
        self.open_page()
        first = self.player.view()
        self.wait_until_kept()
        # The network gone: the host stops, and the browser is offline, its
        # HTTP cache emptied, as one visit's lifetimes run out, so that only
        # what the worker keeps is there.
        self.site.host.stop()
        self.player.offline(True)
        self.open_page()
        if other_view:
            self.player.switch_view()
            self.assertNotEqual(self.player.view(), first)
        self.play(["500", "416", "417"])
        self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
        self.assertEqual(self.player.record()["ends"], [0])
        self.assertEqual(self.player.record()["violations"], [])
        self.assertEqual(self.player.record()["errors"], [])

    @lasting(4)
    def test_after_one_visit_the_story_plays_offline_in_every_view(self):
        # A phone opens the reading view, a wide screen the terminal: after
        # a visit in one, each view plays offline, the one never shown too.
        for name, phone, view, other_view in [("a phone, its own view", True, "reading", False),
                                              ("a phone, the terminal never shown", True, "terminal", True),
                                              ("a wide screen, its own view", False, "terminal", False),
                                              ("a wide screen, the reading view never shown", False, "reading",
                                               True)]:
            with self.subTest(name):
                try:
                    self.play_offline_after_one_visit(phone, other_view)
                    self.assertEqual(self.player.view(), view)
                    self.screenshot("offline-" + name.replace(",", "").replace(" ", "-"))
                finally:
                    self.player.offline(False)
                    self.player.forget(self.origin)
                    self.site.stop()
                    self.player.as_desktop()
                    self.site = ServedSite(self.player)
                    self.origin = self.site.origin

    def screenshot(self, name):
        if settings["screenshots"]:
            self.player.screenshot(os.path.join(settings["screenshots"], f"web-{settings['engine']}-{name}.png"))

    def test_a_phones_first_visit_shows_its_first_prompt_first_then_keeps_the_whole_release(self):
        # Up to the first prompt, a phone's visit fetches what the reading
        # view needs, and no terminal; the worker is registered only then,
        # and keeps the whole release (the icons that only a home screen
        # asks for aside): what the visit loaded from the browser's HTTP
        # cache, the rest from the host, each file once.
        self.player.as_phone()
        worker = self.site.host.hold("/service_worker.js")
        try:
            self.open_page()
            before_the_prompt = [path for path, status in self.site.sent() if status == 200]
        finally:
            worker.set()
        self.assertEqual(sorted(path for path in before_the_prompt if path.startswith(("/xterm.", "/terminal_view."))),
                         [], "a phone's first visit fetched the terminal before its first prompt")
        self.wait_until_kept()
        asked = {"/"} | {"/" + url.split("/", 3)[3] for url in self.player.run(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")}
        with open(os.path.join(self.site.folder, "manifest.webmanifest"), encoding="utf-8") as file:
            for_installing = {"/service_worker.js", "/manifest.webmanifest"} | {
                "/" + icon["src"] for icon in json.load(file)["icons"]}
        release = {"/" + ("" if file["path"] == "./" else file["path"]): file
                   for file in worker_release(self.site.folder)["files"]}
        kept = {path for path, file in release.items() if not file.get("home")}
        sent = [path for path, status in self.site.sent() if status == 200]
        self.assertEqual(sorted(set(sent) - set(release) - for_installing), [],
                         "keeping the site fetched files that are not the release's")
        self.assertEqual(sorted(kept - set(sent) - asked), [], "the worker did not keep the whole release")
        cached = self.player.run_async(CACHES_KEPT)
        self.assertEqual(len([name for name in cached if name.startswith("kestrawn release ")]), 1, cached)
        with self.subTest("each file once"):
            if not self.player.keeps_http_cache:
                raise Inexpressible("its browser keeps no HTTP cache, so the worker fetches again what the page "
                                    "loaded before there was a worker")
            self.assertEqual(sorted(path for path in set(sent) if sent.count(path) > 1), [], "files fetched twice")

    # ---- a new release --------------------------------------------------------

    def wait_for_the_new_release_kept(self, version, alone=True):
        """Waits until the worker keeps the new release and, when `alone`, no
        other: an older one is kept while a page of it is open."""
        self.player.wait_for("the new release kept" + (" in place of the old" if alone else ""), lambda: (
            self.player.run_async(RELEASES_KEPT) == [version] if alone
            else version in self.player.run_async(RELEASES_KEPT)))

    def test_a_new_release_leaves_the_page_being_read_as_it_is_and_comes_at_the_next_visit(self):
        # A returning reader on a phone, who has typed nothing and scrolled
        # the story up: the new release is found and kept, and its worker
        # takes the page over, which stays the page it is, where it is.
        self.player.as_phone()
        build_release(self.player, self.site.folder, OLD)
        self.open_page()
        self.wait_until_kept()
        version = publish_a_new_release(self.player, self.site.folder)
        self.open_page()
        self.player.run(NOTE_THE_PAGE)
        self.player.run("window.scrollTo(0, 60);")
        scrolled = self.player.run("return window.scrollY")
        self.assertGreater(scrolled, 0, "the story does not scroll on a phone")
        self.wait_for_the_new_release_kept(version, alone=False)
        self.player.wait_for("the new worker taking the page over, or the page opened again", lambda: self.player.run(
            "return window.kestrawn_taken_over || window.kestrawn_the_same_page !== true"))
        self.assertEqual(self.player.run("return window.kestrawn_the_same_page === true"), True,
                         "the page on the screen was opened again as the new release")
        self.assertEqual(self.player.title(), "Kestrawn")
        self.assertEqual(self.player.run("return window.scrollY"), scrolled, "the page moved under the reader")
        assert_runs_one_release(self, self.player, OLD)
        # The next visit is the new release, whole, and the old one, whose
        # page is gone, is deleted.
        self.open_page()
        self.assertEqual(self.player.title(), "Kestrawm", "the next visit shows the old page")
        self.player.wait_for("the new prompt", lambda: b"what Number will" in self.output())
        assert_runs_one_release(self, self.player, NEW)
        self.wait_for_the_new_release_kept(version)
        self.assertEqual(self.player.record()["violations"], [])

    def test_a_new_release_leaves_a_story_begun_alone_and_comes_at_the_next_reload(self):
        build_release(self.player, self.site.folder, OLD)
        self.open_page()
        self.wait_until_kept()
        # The new release's game is held at the host, so that the new worker
        # is still keeping the release while the player types.
        version = publish_a_new_release(self.player, self.site.folder)
        game = self.site.host.hold("/" + site_file(self.site.folder, "kestrawn", ".wasm"))
        self.open_page()
        self.player.wait_for("the new release being kept", lambda: self.player.run_async(
            "navigator.serviceWorker.getRegistration().then(found => arguments[0](Boolean(found?.installing)))"))
        self.play(["500"], to_the_end=False)
        self.player.run("""
            window.kestrawn_taken_over = false;
            navigator.serviceWorker.addEventListener('controllerchange', () => { window.kestrawn_taken_over = true; });
            """)
        game.set()
        self.wait_for_the_new_release_kept(version, alone=False)
        self.player.wait_for("the new worker taking over the page",
                             lambda: self.player.run("return window.kestrawn_taken_over"))
        # The story goes on where the player is, in the old release.
        self.play(["416", "417"])
        self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
        self.assertEqual(self.player.title(), "Kestrawn")
        # And the next visit is the new release.
        self.open_page()
        self.assertEqual(self.player.title(), "Kestrawm", "the next reload shows the old page")
        self.player.wait_for("the new prompt", lambda: b"what Number will" in self.output())
        assert_runs_one_release(self, self.player, NEW)
        # The old release, whose page is gone, is deleted.
        self.wait_for_the_new_release_kept(version)

    def test_the_browser_finds_the_page_installable(self):
        self.open_page()
        self.wait_until_kept()
        errors, manifest_errors = self.player.installability()
        self.assertEqual(errors, [], "the browser would not install the page")
        self.assertEqual(manifest_errors, [], "the manifest has errors")
        with open(os.path.join(self.site.folder, "manifest.webmanifest"), encoding="utf-8") as file:
            manifest = json.load(file)
        theme = self.player.run("return document.querySelector('meta[name=\"theme-color\"]')?.content")
        self.assertEqual(theme, manifest["theme_color"], "the page's theme colour is not the manifest's")
        # The installed page opens on its own background (in the dark scheme,
        # which the manifest's colours are).
        self.player.scheme("dark")
        ground = self.player.run("return getComputedStyle(document.body).backgroundColor")
        self.assertEqual(ground, "rgb(%d, %d, %d)" % tuple(bytes.fromhex(manifest["background_color"][1:])),
                         "the manifest's background is not the page's")
        self.assertEqual(self.player.record()["violations"], [], "the worker or the manifest broke the page's policy")

    # ---- what is kept, whatever the installs do ------------------------------

    def kept(self):
        """The releases' caches that the origin keeps (each attempt at
        keeping one), their bytes, and the bytes of every cache."""
        caches = self.player.run_async(CACHES_KEPT)
        self.assertIsInstance(caches, dict, f"the caches could not be read: {caches}")
        releases = {name.split(" ", 3)[3]: size for name, size in caches.items()
                    if name.startswith("kestrawn release ")}
        return releases, sum(caches.values())

    def check_for_a_release(self):
        """The browser's check for a new release, from the page on the screen,
        and its install let end, well or not."""
        self.assertIs(self.player.run_async(UPDATE), True)
        self.player.wait_for("the install over", lambda: self.player.run_async(SETTLED))

    def test_storage_stays_bounded_after_a_failed_install(self):
        # Releases A, B, C and D, one after the other, a visit open: B's
        # install fails, its host lacking a file it lists. What is kept is
        # the newest release, and the open page's: never B, nor A once no
        # page of it is open.
        figures = []
        self.player.as_phone()
        build_release(self.player, self.site.folder, "A")
        self.open_page()
        self.wait_until_kept()
        figures.append(("A", self.kept()[1]))
        build_release(self.player, self.site.folder, "B")
        os.remove(os.path.join(self.site.folder, site_file(self.site.folder, "terminal_view", ".js")))
        self.check_for_a_release()
        releases, size = self.kept()
        self.assertEqual(len(releases), 1, f"a failed install left a cache behind: {sorted(releases)}")
        figures.append(("B (failed)", size))
        for name in ("C", "D"):
            version = build_release(self.player, self.site.folder, name)
            self.check_for_a_release()
            # The page open is the release before, kept while it is open.
            self.assertEqual(len(self.kept()[0]), 2, self.kept()[0])
            self.open_page()
            assert_runs_one_release(self, self.player, name)
            self.wait_for_the_new_release_kept(version)
            releases, size = self.kept()
            self.assertEqual([release.split(" ")[-1] for release in releases], [version],
                             "more is kept than the newest release")
            figures.append((name, size))
        print("\nbytes kept after the releases " + ", ".join(f"{name}: {size}" for name, size in figures))
        self.assertLess(figures[-1][1], figures[0][1] * 1.1, "storage grew release after release")

    def test_storage_full_never_fails_what_the_host_serves(self):
        # The browser's storage for the site full: before a first visit, the
        # worker keeps nothing and the page plays online in every view;
        # after one visit on a phone, a new release cannot be kept, and the
        # page of the old one plays on whole, the terminal never shown
        # before included.
        for name, after_a_visit in [("before a first visit", False), ("after one visit", True)]:
            with self.subTest(name):
                self.player.as_phone()
                try:
                    if after_a_visit:
                        self.open_page()
                        self.wait_until_kept()
                    # Room for what is kept already and for the storage's own
                    # books (which Gecko needs even to tell what it keeps), and
                    # not for a release (some 450 KB).
                    used = self.player.run_async("navigator.storage.estimate().then(found => "
                                                 "arguments[arguments.length - 1](found.usage))") \
                        if after_a_visit else 0
                    self.player.storage_quota(self.origin, used + 100 * 1024)
                    if after_a_visit:
                        publish_a_new_release(self.player, self.site.folder)
                    self.open_page()
                    self.player.switch_view()
                    self.assertEqual(self.player.view(), "terminal")
                    self.play(["500", "416", "417"])
                    self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
                    self.assertEqual(self.player.record()["errors"], [])
                    self.assertEqual(self.player.run("return document.getElementById('reload').hidden"), True,
                                     "the page offers a reload")
                    # The storage was full: the install, which the page asked
                    # for after its first prompt, asked again here so that it
                    # is seen to end, failed (Gecko's registration fails with
                    # it, Blink's has begun it).
                    self.player.run_async(REGISTER)
                    self.player.wait_for("the install over", lambda: self.player.run_async(NOT_INSTALLING))
                    self.assertEqual(len(self.kept()[0]), 1 if after_a_visit else 0,
                                     "a release was kept in storage that was full")
                    self.screenshot("storage-full-" + name.replace(" ", "-"))
                finally:
                    self.player.storage_quota(self.origin, None)
                    self.player.forget(self.origin)
                    self.site.stop()
                    self.site = ServedSite(self.player)
                    self.origin = self.site.origin

    # ---- nothing elsewhere ------------------------------------------------------

    def test_nothing_leaves_this_machine(self):
        self.player.requested()  # forget the browser's own start
        self.player.load(self.origin, [SECRET_417, 1005])
        self.player.play([("line", "417")])
        self.player.wait_for_end(1)
        self.player.start_the_next_game()
        self.player.play([("line", "nope")])
        self.player.wait_for_end(2)
        # The things kept: the view the player chose and, in the tab alone,
        # its story; and each view's files come from the site, under its
        # policy.
        self.player.switch_view()
        self.player.switch_view()
        resources = self.player.run("return performance.getEntriesByType('resource').map(entry => entry.name)")
        self.assertEqual([url for url in resources if not url.startswith(self.origin + "/")], [])
        failed = [(path, code) for path, code in self.site.sent() if code not in (200, 304)]
        self.assertEqual(failed, [], "the page asked for files the site does not have")
        self.assertEqual(self.player.record()["violations"], [], "the page broke its own Content-Security-Policy")
        # The tab's story is kept under its key, and its pieces under keys
        # that begin with it.
        kept = self.player.run("return [document.cookie, Object.keys(localStorage), Object.keys(sessionStorage)"
                               ".map(key => key.startsWith('kestrawn-story / ') ? 'kestrawn-story / piece' : key)"
                               ".sort()]")
        self.assertEqual(kept, ["", ["kestrawn-view"], ["kestrawn-story /", "kestrawn-story / piece"]],
                         "the page keeps more than its view and the tab's story in the browser")
        policy = self.player.run(
            "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
        self.assertIn("default-src 'none'", policy)
        self.assertRegex(policy, r"script-src 'self' 'wasm-unsafe-eval' 'sha256-[A-Za-z0-9+/]+=*';")
        # What the browser itself asked for, where its driver tells: the
        # browser's own pages and data the page made itself are no network.
        asked = self.player.requested()
        self.assertTrue(asked, "no requests were logged at all")
        on_the_network = [url for url in asked if not url.startswith(("chrome:", "about:", "data:", "blob:"))]
        elsewhere = [url for url in on_the_network if not url.startswith(self.origin + "/")]
        self.assertEqual(elsewhere, [], "the page asked for something from another host")
