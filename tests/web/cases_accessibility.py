"""The page as axe-core (the version web/package-lock.json pins) reads it,
by WCAG 2.1 A and AA and its best practices: no violation, and nothing left
for a person to review, at the opening, mid-game, after a paste, at each
ending (THE END and the game over) and after a return, in both views and
both colour schemes, on the narrowest phone, a phone and a wide screen. One
visit for each width and scheme reads every state in both views.

What axe-core cannot judge is checked by hand elsewhere: forced colours and
the focus ring in cases_colours.py, the live region and what it tells in
cases_screen_reader.py, the words of the field's name there too."""

import os

from page_case import PageCase, settings
from page_texts import SECRET_417

# axe-core's run over the whole page, once the page has settled, and what
# it found: each rule broken or left to review, with the elements it found
# it on, why, and the elements it names beside them (what overlaps, what
# labels). The page answers an act a frame or more later (a terminal shown
# again fits its rows to its box when it has drawn), and axe-core reads the
# page's boxes across many tasks: it reads the page as the player sees it,
# after a frame drawn in which nothing on the page changed.
AXE_RUN = """
const done = arguments[arguments.length - 1];
const settled = () => new Promise(resolve => {
    let changed = true;
    const watch = new MutationObserver(() => {
        changed = true;
    });
    watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    const after_a_frame = () => requestAnimationFrame(() => setTimeout(() => {
        if (changed) {
            changed = false;
            after_a_frame();
        } else {
            watch.disconnect();
            resolve();
        }
    }));
    after_a_frame();
});
const found = list => list.map(rule => [rule.id, rule.nodes.map(node => {
    const checks = [...node.any, ...node.all, ...node.none];
    return [node.target.join(' '), checks.map(check => check.message).join(' '),
            checks.flatMap(check => check.relatedNodes.map(related => related.target.join(' ')))];
})]);
settled().then(() => axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    resultTypes: ['violations', 'incomplete'],
})).then(result => done({ violations: found(result.violations), incomplete: found(result.incomplete) }),
         error => done({ error: String(error) }));
"""

# The widths the page is read at, each with its window: the narrowest
# phone, a common phone and a wide screen.
SCREENS = [("320 px", True, (320, 640)), ("360 px", True, (360, 740)), ("1280 px", False, (1280, 800))]


class AccessibilityCases(PageCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(os.path.join(settings["node_modules"], "axe-core", "axe.min.js"), encoding="utf-8") as file:
            cls.axe_source = file.read()

    def assert_axe_finds_nothing(self):
        """axe-core, put into the page as it stands, finds nothing there."""
        self.player.wait_for("the view shown", self.player.switch_enabled)
        if not self.player.run("return typeof window.axe === 'object'"):
            self.player.run(self.axe_source + "\n;return null;")
        found = self.player.run_async(AXE_RUN)
        self.assertNotIn("error", found, f"axe-core could not run: {found}")
        self.assertEqual(found["violations"], [], "axe-core finds the page breaks its rules")
        self.assertEqual(found["incomplete"], [], "axe-core leaves these to review")

    def in_both_views(self, state):
        """axe-core finds nothing in the view shown, nor in the other after a
        switch."""
        for switch in [True, False]:
            with self.subTest(f"{state}, {self.view()} view"):
                self.assert_axe_finds_nothing()
            if switch:
                self.player.switch_view()

    def read_every_state(self, width, scheme):
        """One visit at `width` in `scheme`: a game won, a return to its
        ending, and a game lost, each state read in both views."""
        phone, size = next((phone, size) for name, phone, size in SCREENS if name == width)
        self.player.screen(*size, phone=phone)
        self.player.scheme(scheme)
        try:
            self.load([SECRET_417, SECRET_417])
            self.in_both_views("at the opening")
            self.play([("line", "500")])
            self.wait_for_reads(2)
            self.in_both_views("mid-game")
            self.play([("paste", "400\n450\n")])
            self.wait_for_reads(4)
            self.in_both_views("after a paste")
            self.play([("line", "417")])
            self.wait_for_end()
            self.in_both_views("at THE END")
            self.player.reload()
            self.player.wait_for("Play again offered",
                                 lambda: self.player.run("return !document.getElementById('again').hidden"))
            self.in_both_views("after a return")
            # (The page loaded again counts its own games.)
            self.player.start_the_next_game()
            self.play([("line", "oops")])
            self.wait_for_end(1)
            self.in_both_views("at the game over")
        finally:
            self.player.scheme("dark")

    def test_axe_core_finds_nothing_at_any_width_in_either_scheme(self):
        for width, _, _ in SCREENS:
            for scheme in ["dark", "light"]:
                with self.subTest(f"{width}, {scheme}"):
                    self.read_every_state(width, scheme)
