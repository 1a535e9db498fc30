"""The page's two views of one story: the reading view's flowed lines, the
terminal's rows and cursor, a switch between them mid-game, the choice kept
for the next visit, and a terminal that cannot be fetched."""

import os

from native import flowed_lines, paragraphs, story_pieces
from page_case import Inexpressible, PageCase, ServedSite, Timeout, site_file
from page_texts import SECRET_417, SECRET_420
from player import KEY_END, KEY_HOME, KEY_PAGE_UP

# Where the terminal's cursor is drawn: its row, and its column in that
# row; null when there is none.
CURSOR = """
const cell = document.querySelector('.xterm-rows .xterm-cursor');
if (!cell) {
    return null;
}
const row = cell.closest('.xterm-rows > div');
const before = document.createRange();
before.setStart(row, 0);
before.setEndBefore(cell);
return [Array.from(document.querySelectorAll('.xterm-rows > div')).indexOf(row), before.toString().length];
"""


class ViewCases(PageCase):
    def test_the_reading_view_tells_the_story_in_flowed_lines(self):
        # Each speech and narration one line, the title and byline, a line of
        # dialogue after a narrated one, THE END and the heart, and each
        # typed guess (one ending in a space among them) a line of its own.
        # Each ending is one passage, the game over too, whose author left
        # out the space of its wrapped line.
        sessions = [
            ("the whole game to the happy ending", SECRET_417, ["500\n", "0\n", "416\n", "418\n", "+0417 \n"],
             "you both let out the biggest sigh of relief. the planet is saved, and, more importantly, you and "
             "tulpo can go on bathing together in piece."),
            ("a fumbled guess and the bomb's barrel", SECRET_417, ["nope \n"],
             "the bomb gets up off the floor and smashes a barrel over your head, killing you both instantly. "
             "game over"),
        ]
        self.player.as_phone()
        for name, value, lines, ending in sessions:
            with self.subTest(name):
                self.load([value])
                self.assertEqual(self.view(), "reading")
                self.play([("line", line[:-1]) for line in lines])
                self.wait_for_end()
                pieces = story_pieces(value, lines)
                shown = self.player.reading_lines()
                self.assertIn(ending, [text for text, _ in shown], "the ending is not one passage")
                self.assertEqual([text for text, _ in shown], flowed_lines(pieces))
                typed = [text for text, kind in shown if kind == "typed"]
                self.assertEqual(typed, [line[:-1] for line in lines], "the typed lines are not told apart")
                # The text is the page's own, to select and copy.
                selected = self.player.run(
                    "getSelection().selectAllChildren(document.getElementById('reading'));"
                    "return getSelection().toString();")
                self.assertIn("Kestrawn: a Tulpo Fanfic", selected)
                self.assertIn("\n" + lines[-1], selected)
                self.screenshot(f"reading-{len(lines)}")

    def test_switching_views_mid_game_loses_and_repeats_nothing(self):
        # From the terminal to the text and back, in the middle of a line,
        # and on a phone the terminal first shown mid-game: the same story,
        # the line being typed kept, the screen reader told each passage once.
        for name, phone in [("from the terminal", False), ("from the text, on a phone", True)]:
            with self.subTest(name):
                self.player.as_phone(360, 740) if phone else self.player.as_desktop()
                self.load([SECRET_417])
                first = self.view()
                self.play([("line", "500"), ("keys", "4")])
                self.player.switch_view()
                self.play([("keys", "1")])
                self.player.switch_view()
                self.play([("keys", "7"), ("line", "")])
                self.wait_for_end()
                self.assertEqual(self.view(), first)
                writes = self.assert_same_as_native(SECRET_417, b"500\n417\n")
                pieces = story_pieces(SECRET_417, ["500\n", "417\n"])
                if first == "reading":
                    self.player.switch_view()
                self.assert_terminal_shows(pieces)
                self.player.switch_view()
                self.assertEqual([text for text, _ in self.player.reading_lines()], flowed_lines(pieces))
                self.assertEqual(self.player.story_log(), paragraphs(writes), "the screen reader is told another story")

    def test_the_terminal_shows_its_cursor_while_the_game_waits(self):
        # Where the answer will be echoed, the cursor waits, as at a
        # terminal, although the terminal's own input never has the focus;
        # once the story is over, no cursor waits for typing. The terminal
        # is 80 columns wide.
        self.load([SECRET_417])
        self.assertEqual(self.view(), "terminal")
        def under_the_prompt():
            cursor = self.player.run(CURSOR)
            return cursor is not None and self.player.terminal_rows()[cursor[0] - 1].startswith("what number")

        try:
            self.player.wait_for("a cursor under the prompt", under_the_prompt)
        except Timeout:
            pass
        row, column = self.player.run(CURSOR)
        rows = self.player.terminal_rows()
        self.assertTrue(rows[row - 1].startswith("what number"), f"the cursor is not under the prompt: {rows}")
        self.assertEqual(column, 0, "the cursor is not at the line's start")
        self.play([("keys", "41")])
        self.player.wait_for("the cursor after what is typed", lambda: self.player.run(CURSOR) == [row, 2])
        # A line longer than the terminal's 80 columns goes on in the next row.
        self.play([("keys", "7" + "0" * 80)])
        self.player.wait_for("the cursor after the line's 80th column", lambda: self.player.run(CURSOR) == [row + 1, 3])
        rows = self.player.terminal_rows()
        self.assertEqual(rows[row:row + 2], ["417" + "0" * 77, "000"])
        self.play([("line", "")])
        self.wait_for_end()
        self.player.wait_for("the cursor gone at the end", lambda: self.player.run(CURSOR) is None)

    def test_the_terminal_shows_where_the_keys_go_and_the_keyboard_scrolls_it(self):
        # As a terminal shows it: the cursor solid while keys go into the
        # story, hollow while the focus is elsewhere (Tab to a button), and
        # the terminal's edge in the player's colour while typing. Shift+Tab
        # from the field reaches the terminal, whose story Page Up, Home and
        # End scroll; Tab goes on to the field, which types again.
        self.load([SECRET_417])
        self.assertEqual(self.view(), "terminal")
        self.play([("line", "500")])
        self.wait_for_reads(2)
        look = """
            const cursor = document.querySelector('.xterm-rows .xterm-cursor');
            const style = getComputedStyle(document.getElementById('terminal'));
            return [cursor ? Array.from(cursor.classList).filter(name => name.startsWith('xterm-cursor-')).sort() : null,
                    style.borderTopColor, document.activeElement.id];
            """
        with self.subTest("the cursor and the edge say where the keys go"):
            if not self.player.run("return document.hasFocus()"):
                raise Inexpressible("the browser's window does not have the system's focus, so the page is told "
                                    "of no focus moving")
            accent = self.player.run("return getComputedStyle(document.getElementById('answer')).color")
            solid = self.drawn(lambda: self.player.run(look)[0], ["xterm-cursor-block"])
            self.assertEqual(solid, ["xterm-cursor-block"], "the cursor is not solid while the field has the focus")
            self.assertEqual(self.player.run(look)[1:], [accent, "answer"], "the terminal's edge does not say it types")
            self.player.keys("\t")
            self.assertEqual(self.player.focused(), "switch-view")
            hollow = self.drawn(lambda: self.player.run(look)[0], ["xterm-cursor-outline"])
            self.assertEqual(hollow, ["xterm-cursor-outline"], "the cursor is not hollow while the keys go elsewhere")
            self.assertNotEqual(self.player.run(look)[1], accent)
        self.player.run("document.getElementById('switch-view').focus()")
        self.player.shift_tab()
        self.assertEqual(self.player.focused(), "answer")
        self.player.shift_tab()
        self.assertEqual(self.player.focused(), "terminal", "Shift+Tab from the field does not reach the terminal")
        self.player.wait_for("the story longer than the screen",
                             lambda: "Kestrawn: a Tulpo Fanfic" not in self.player.terminal_rows())
        newest = self.player.terminal_rows()
        self.player.keys(KEY_PAGE_UP)
        self.player.wait_for("the story scrolled up", lambda: self.player.terminal_rows() != newest)
        self.player.keys(KEY_HOME)
        self.player.wait_for("the story's top", lambda: self.player.terminal_rows()[0] == "Kestrawn: a Tulpo Fanfic")
        self.player.keys(KEY_END)
        self.player.wait_for("the newest line again", lambda: self.player.terminal_rows() == newest)
        self.player.keys("\t")
        self.assertEqual(self.player.focused(), "answer", "Tab from the terminal does not go on to the field")
        self.play([("line", "417")])
        self.wait_for_end()
        self.assert_same_as_native(SECRET_417, b"500\n417\n")

    def test_the_chosen_view_is_kept_for_the_next_visit(self):
        # Each screen's own view until the player chooses, then the choice,
        # after a reload, on any screen.
        for phone, default, other in [(True, "reading", "terminal"), (False, "terminal", "reading")]:
            with self.subTest(f"first {default}"):
                self.player.as_phone() if phone else self.player.as_desktop()
                self.load([SECRET_417])
                self.assertEqual(self.view(), default)
                self.player.switch_view()
                self.load([SECRET_417], keep_choice=True)
                self.assertEqual(self.view(), other, "the choice is not kept")
                self.play([("line", "417")])
                self.wait_for_end()
                self.assert_same_as_native(SECRET_417, b"417\n")

    def test_a_terminal_that_cannot_be_fetched_leaves_the_story_as_text(self):
        without_terminal = ServedSite(self.player)
        try:
            os.remove(os.path.join(without_terminal.folder, site_file(without_terminal.folder, "terminal_view", ".js")))
            self.player.load(without_terminal.origin, [SECRET_417])
            self.player.wait_for("the reading view", lambda: self.view() == "reading")
            self.play([("line", "417")])
            self.wait_for_end()
            self.assert_same_as_native(SECRET_417, b"417\n")
            # And the terminal may be tried again.
            switch = self.player.run("const switch_view = document.getElementById('switch-view');"
                                     "return [switch_view.textContent, switch_view.disabled];")
            self.assertEqual(switch, ["Terminal view", False])
        finally:
            self.player.forget(without_terminal.origin)
            without_terminal.stop()

    def test_a_new_game_is_read_from_its_top(self):
        # After Play again, the reading view shows the new game's opening
        # (not its prompt, which is below it), until the player answers.
        self.player.as_phone(360, 740)
        self.load([SECRET_417, SECRET_420])
        self.player.tap("#story-box")
        self.play([("line", "417")])
        self.wait_for_end(1)
        self.player.keys("\n")
        self.wait_for_reads(2)
        seen = self.player.run(
            """
            const titles = Array.from(document.querySelectorAll('#reading p'))
                .filter(line => line.textContent === 'Kestrawn: a Tulpo Fanfic');
            const rule = Array.from(document.querySelectorAll('#reading .rule')).at(-1).getBoundingClientRect();
            return { titles: titles.length, title: titles.at(-1).getBoundingClientRect().bottom,
                     rule: rule.top, height: innerHeight };
            """)
        self.assertEqual(seen["titles"], 2)
        self.assertGreaterEqual(seen["rule"], 0, f"the new game begins above the screen: {seen}")
        self.assertLessEqual(seen["title"], seen["height"], f"the new game's title is not in sight: {seen}")
