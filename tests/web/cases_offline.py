"""The site as a browser keeps it: a game played with the network gone after
one visit, on a phone and a wide screen; a phone's first visit, which
fetches each file once and no terminal; a new release, which reaches a
returning player at the next visit but leaves a story begun alone; and
nothing asked of another host. Each case in a browser of its own, on a copy
of the site of its own."""

import json
import os
import unittest

import native
from page_case import (NEW, OLD, assert_runs_one_release, build_release, player_and_site, publish_a_new_release,
                       site_file, worker_release)
from player import Inexpressible
from page_texts import CACHE_NAMES, CONTROLLED, RELEASES_KEPT, SECRET_417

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

    def play_offline_after_one_visit(self):
        self.open_page()
        self.wait_until_kept()
        # The network gone: the host stops, and the browser is offline, its
        # HTTP cache emptied, as one visit's lifetimes run out, so that only
        # what the worker keeps is there.
        self.site.host.stop()
        self.player.offline(True)
        self.open_page()
        self.play(["500", "416", "417"])
        self.assertEqual(self.output(), self.native_output(b"500\n416\n417\n"))
        self.assertEqual(self.player.record()["ends"], [0])
        self.assertEqual(self.player.record()["violations"], [])

    def test_after_one_visit_the_story_plays_offline_on_a_phone(self):
        self.player.as_phone()
        self.play_offline_after_one_visit()
        self.assertEqual(self.player.view(), "reading")

    def test_after_one_visit_the_story_plays_offline_on_a_wide_screen(self):
        self.play_offline_after_one_visit()
        self.assertEqual(self.player.view(), "terminal")

    def test_a_phones_first_visit_fetches_each_file_once_and_no_terminal(self):
        # The worker keeps what the visit has loaded from the browser's HTTP
        # cache, and what every visit loads is all it keeps at once: no file
        # crosses the network that the page did not ask for (the browser's
        # own fetches for installing aside), nor any file twice; and every
        # file kept at once is one the visit loaded. The terminal is kept
        # when a visit first shows it.
        self.player.as_phone()
        self.open_page()
        self.wait_until_kept()
        asked = {"/"} | {"/" + url.split("/", 3)[3] for url in self.player.run(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")}
        with open(os.path.join(self.site.folder, "manifest.webmanifest"), encoding="utf-8") as file:
            for_installing = {"/service_worker.js", "/manifest.webmanifest"} | {
                "/" + icon["src"] for icon in json.load(file)["icons"]}
        sent = [path for path, status in self.site.sent() if status == 200]
        self.assertEqual(sorted(path for path in sent if path.startswith(("/xterm.", "/terminal_view."))), [],
                         "a phone's first visit fetched the terminal")
        self.assertEqual(sorted(set(sent) - asked - for_installing), [],
                         "keeping the site fetched files that the visit did not load")
        with self.subTest("each file once"):
            if not self.player.keeps_http_cache:
                raise Inexpressible("its browser keeps no HTTP cache, so the worker fetches again what the page "
                                    "loaded before there was a worker")
            self.assertEqual(sorted(path for path in set(sent) if sent.count(path) > 1), [], "files fetched twice")
        kept_at_once = {"/" + ("" if file["path"] == "./" else file["path"])
                        for file in worker_release(self.site.folder)["files"] if not file["later"]}
        self.assertEqual(sorted(kept_at_once - asked - for_installing), [],
                         "the worker keeps at once files that a phone's visit does not load")

    # ---- a new release --------------------------------------------------------

    def wait_for_the_new_release_kept(self, version, alone=True):
        """Waits until the worker keeps the new release and, when `alone`, no
        other: an older one is kept while a page of it is open."""
        self.player.wait_for("the new release kept" + (" in place of the old" if alone else ""), lambda: (
            self.player.run_async(RELEASES_KEPT) == [version] if alone
            else version in self.player.run_async(RELEASES_KEPT)))

    def shows_the_new_release(self):
        # Asked while the page may be opening again: a page that is going
        # away answers nothing, and is not yet the new release.
        return self.player.title() == "Kestrawm" and b"what Number will" in self.output()

    def test_a_new_release_reaches_a_returning_player_at_the_next_visit(self):
        build_release(self.player, self.site.folder, OLD)
        self.open_page()
        self.wait_until_kept()
        old_names = self.player.run_async(CACHE_NAMES)
        version = publish_a_new_release(self.player, self.site.folder)

        # The old worker answers this visit, and the new release is found
        # and kept meanwhile; the player has typed nothing, so the page
        # opens again as the new release, whole.
        self.open_page()
        self.player.wait_for("the new release on the screen", self.shows_the_new_release)
        self.wait_for_the_new_release_kept(version)
        self.assertNotEqual(self.player.run_async(CACHE_NAMES), old_names)
        self.assertTrue(self.output().startswith(b"Kestrawn"), "the story did not start")
        self.assertNotIn(b"what number will", self.output())
        assert_runs_one_release(self, self.player, NEW)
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
