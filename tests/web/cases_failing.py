"""A page that fails says so, however it fails: before its script runs (the
script cannot be had, cannot be parsed, throws as it is evaluated), as it
starts, or in a game. The status says it in a player's words with a reload
in sight, which works once the host serves the release whole again; and the
page tells whoever embeds it ("kestrawn-failed"), which the driver counts as
the page's failure, so that a wait for the game ends at once."""

import json
import os
import re
import shutil

from page_case import OLD, PageCase, ServedSite, build_release, settings, site_file
from page_texts import RECORDER, SECRET_417
from player import NEXT_IN_SIGHT, PageFailed

CANNOT_START = "The story could not start. Press the button to reload the page."
STOPPED = "The page failed, and the story stopped. Press the button to reload the page and go on."

FOOTER = """
return { status: document.getElementById('status').textContent,
         offered: Array.from(document.querySelectorAll('footer button'), button => button.hidden ? '' : button.id)
             .filter(Boolean),
         focused: document.activeElement?.id ?? null,
         typing: document.getElementById('answer').getClientRects().length > 0 };
"""

# The second instance of the game's code, and every one after it, cannot be
# made: the page fails in a game, not at its start.
SECOND_INSTANCE_FAILS = """
(() => {
    const instantiate = WebAssembly.instantiate;
    let made = 0;
    WebAssembly.instantiate = function (...arguments_) {
        made += 1;
        return made > 1 ? Promise.reject(new Error('planted')) : instantiate.apply(this, arguments_);
    };
})();
"""


def before_the_page_chunk(text):
    """The site's page chunk with `text` before it, as a release built so
    would have it: under a name of its own (a file named by its content is
    kept as it is, and a reload takes it from the browser's cache)."""
    def plant(case, folder):
        name = site_file(folder, "page", ".js")
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            chunk = file.read()
        os.remove(os.path.join(folder, name))
        planted = "page.PLANTED2.js"
        with open(os.path.join(folder, planted), "w", encoding="utf-8") as file:
            file.write(text + chunk)
        index = os.path.join(folder, "index.html")
        with open(index, encoding="utf-8") as file:
            page = file.read()
        assert page.count(f'"{name}"') == 1, f"index.html does not name {name} once"
        with open(index, "w", encoding="utf-8") as file:
            file.write(page.replace(f'"{name}"', f'"{planted}"'))
    return plant


def gone(stem, extension):
    """The site without its file `stem`.DIGEST`extension`, as a host that
    lacks it."""
    def plant(case, folder):
        os.remove(os.path.join(folder, site_file(folder, stem, extension)))
    return plant


def in_main(statement):
    """The site built from the page's modules with `statement` first in
    page.js's main()."""
    def edit(modules):
        path = os.path.join(modules, "page.js")
        with open(path, encoding="utf-8") as file:
            source = file.read()
        start = "async function main() {\n"
        assert source.count(start) == 1, "page.js has no one main()"
        with open(path, "w", encoding="utf-8") as file:
            file.write(source.replace(start, f"{start}    {statement}\n"))

    def plant(case, folder):
        build_release(case.player, folder, OLD, plant=edit)
    return plant


def nothing(case, folder):
    pass


def the_site_whole(player, folder):
    """The host serves the release whole again."""
    shutil.rmtree(folder)
    shutil.copytree(settings["site"], folder)
    player.prepare_site(folder)


class FailingCases(PageCase):
    def open_page(self, origin, script=""):
        self.player.before_each_page(RECORDER % (json.dumps([SECRET_417]), "true") + script)
        self.player.open(origin + "/")

    def start(self, origin, script):
        self.open_page(origin, script)
        self.wait_for_reads(1)

    def in_the_second_game(self, origin, script):
        self.start(origin, script)
        self.play([("line", "417")])
        self.wait_for_end()
        self.player.start_the_next_game()

    def test_a_page_that_fails_says_so_with_a_reload_that_works_and_tells(self):
        # How it fails, the player's act that meets it, what the status
        # says, what the error told names, and the screen it is met on.
        cases = [
            ("an exception at the top of the page's module", before_the_page_chunk("throw new Error('planted');\n"),
             "", self.start, CANNOT_START, "planted", "phone"),
            ("a page's module that cannot be parsed", before_the_page_chunk("})planted;\n"), "", self.start,
             CANNOT_START, "SyntaxError", "desktop"),
            ("a page's module that cannot be had", gone("page", ".js"), "", self.start, CANNOT_START,
             "not loaded", "phone"),
            ("an exception in main()", in_main("throw new Error('planted');"), "", self.start, CANNOT_START,
             "planted", "desktop"),
            ("a rejection in main()", in_main("await Promise.reject(new Error('planted'));"), "", self.start,
             CANNOT_START, "planted", "phone"),
            ("the game's code gone from the host", gone("kestrawn", ".wasm"), "", self.start, CANNOT_START, "404",
             "desktop"),
            ("the game's instance not made for the next game", nothing, SECOND_INSTANCE_FAILS,
             self.in_the_second_game, STOPPED, "planted", "phone"),
        ]
        for name, plant, script, act, said, cause, screen in cases:
            with self.subTest(name):
                self.player.as_phone() if screen == "phone" else self.player.as_desktop()
                site = ServedSite(self.player)
                try:
                    plant(self, site.folder)
                    with self.assertRaises(PageFailed, msg="the page's failure was not told") as failure:
                        act(site.origin, script)
                    self.assertIn("kestrawn-failed", str(failure.exception))
                    told = [error for error in self.record()["errors"] if error.startswith("kestrawn-failed: ")]
                    self.assertEqual(len(told), 1, f"the failure is not told once: {told}")
                    self.assertIn(cause, told[0])
                    self.assertEqual(self.record()["violations"], [], "the page broke its own policy")
                    footer = self.player.run(FOOTER)
                    self.assertEqual(footer, {"status": said, "offered": ["reload"], "focused": "reload", "typing": False})
                    seen = self.player.run(NEXT_IN_SIGHT, False)
                    self.assertTrue(seen is None or seen["seen"], f"the status and the reload are not in sight: "
                                                                  f"{seen}")
                    self.screenshot(f"failed-{screen}-" + "-".join(re.findall(r"[a-z]+", name)))
                    self.reload_offered(site)
                finally:
                    self.player.forget(site.origin)
                    site.stop()

    def reload_offered(self, site):
        """The reload that the page offers, once the host serves the release
        whole again: the story plays."""
        the_site_whole(self.player, site.folder)
        # The failure seen: what the driver waits for next is the next page's.
        self.player.run("window.kestrawn_record.errors = []; window.kestrawn_left_behind = true;")
        self.player.before_each_page(RECORDER % (json.dumps([SECRET_417]), "true"))
        self.player.checking = False
        self.player.click("#reload")
        self.player.wait_for("the page opened again", lambda: self.player.run(
            "return window.kestrawn_left_behind !== true && document.readyState === 'complete'"))
        self.wait_for_reads(1)
        self.assertEqual(self.record()["errors"], [])
