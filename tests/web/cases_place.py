"""Where the player is: the prompt and the field in sight whatever they do (a
switch of views at any game, a reload, a rotation), an ending's way on where
they are looking, nothing typed after it taken and lost, the status only once
there is a prompt to type at; the terminal at a size that can be read; and a
wide screen laid out as one column, its title said once. (The driver checks
after every act that what the player acts on next is in sight: player.py.)"""

import json

from native import story_pieces, terminal_rows
from page_case import PageCase, Timeout
from page_texts import PROMPT, RECORDER, SECRET_415, SECRET_417, SECRET_420

# The last prompt of the story in the view shown, and the field under it,
# as the visual viewport holds them.
PROMPT_AND_FIELD = """
const view = visualViewport;
const lines = Array.from(document.querySelectorAll('#reading p, .xterm-rows > div'))
    .filter(line => line.textContent.startsWith('what number') && line.offsetParent);
const box = element => {
    const { top, bottom } = element.getBoundingClientRect();
    return [Math.round(top), Math.round(bottom)];
};
return { sight: [Math.round(view.offsetTop), Math.round(view.offsetTop + view.height)],
         prompt: lines.length ? box(lines.at(-1)) : null, field: box(document.getElementById('answer')) };
"""

# Whether the terminal was there, the story written into it, when the status
# first asked the player to type.
STATUS_WATCH = """
(() => {
    const seen = window.kestrawn_terminal_at_status = [];
    new MutationObserver(() => {
        const status = document.getElementById('status');
        if (seen.length === 0 && status?.textContent === 'Type a number and press Enter.') {
            seen.push(document.querySelector('#terminal .xterm-rows') !== null);
        }
    }).observe(document, { subtree: true, childList: true, characterData: true });
})();
"""

# The terminal's size and where it stands: the font, its columns', its
# viewport's and its scroll bar's edges, its box and the header's title, and how far the
# page and the terminal's box scroll sideways.
TERMINAL_LAYOUT = """
const box = element => {
    const { left, right } = element.getBoundingClientRect();
    return [left, right];
};
const terminal = document.getElementById('terminal');
const style = getComputedStyle(terminal);
const viewport = document.querySelector('.xterm-viewport');
return { font: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
         columns: box(document.querySelector('.xterm-screen')), viewport: box(viewport),
         scroll_bar: box(document.querySelector('.xterm-scrollable-element > .scrollbar.vertical')),
         box: box(terminal),
         title: box(document.querySelector('h1')),
         edge: [parseFloat(style.borderLeftWidth), style.borderLeftColor,
                getComputedStyle(document.body).backgroundColor],
         page: [document.documentElement.scrollWidth, document.documentElement.clientWidth],
         pans: [terminal.scrollWidth, terminal.clientWidth] };
"""

# Whether the terminal has the columns that fit the screen: its box in the
# screen, its columns and scroll bar in its box, with no room for another
# column beside them, or 80 of them.
FITTED = """
const terminal = document.getElementById('terminal');
const box = terminal.getBoundingClientRect();
const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
const bar = document.querySelector('.xterm-scrollable-element > .scrollbar.vertical').getBoundingClientRect();
const measure = document.querySelector('.xterm-char-measure-element').getBoundingClientRect().width /
    document.querySelector('.xterm-char-measure-element').textContent.length;
const columns = Math.round(screen.width / measure);
const sides = (element, what) => ['left', 'right'].reduce(
    (sum, side) => sum + parseFloat(getComputedStyle(element).getPropertyValue(what.replace('*', side))), 0);
const holder = terminal.parentElement;
const room = holder.clientWidth - sides(holder, 'padding-*') - sides(terminal, 'padding-*') -
    sides(terminal, 'border-*-width');
return box.right <= innerWidth && bar.right <= box.right && Math.abs(bar.left - screen.right) <= 1.5 &&
    (columns === 80 || room - bar.width - screen.width < screen.width / columns);
"""

# The reading view's column, the header's title, and whether that title is
# drawn at all.
READING_LAYOUT = """
const { left, right } = document.getElementById('reading').getBoundingClientRect();
const title = document.querySelector('h1').getBoundingClientRect();
return { column: [left, right], width: document.documentElement.clientWidth, title: title.left,
         title_drawn: title.width > 1 && title.height > 1 };
"""


class PlaceCases(PageCase):
    def assert_prompt_and_field_in_sight(self, when):
        def in_sight(seen):
            top, bottom = seen["sight"]
            return all(seen[what] is not None and top <= seen[what][0] and seen[what][1] <= bottom
                       for what in ["prompt", "field"])

        # (A terminal draws its rows a frame or more after it has them.)
        try:
            self.player.wait_for("the prompt drawn", lambda: in_sight(self.player.run(PROMPT_AND_FIELD)))
        except Timeout:
            pass
        seen = self.player.run(PROMPT_AND_FIELD)
        self.assertTrue(in_sight(seen), f"{when}: the prompt or the field is out of sight: {seen}")
        self.assertLess(seen["prompt"][0], seen["field"][0], f"{when}: the prompt is not above the field")

    def test_a_later_game_keeps_the_prompt_in_sight_through_switches_reloads_and_rotations(self):
        # The second game, a guess half typed before its first Enter: each
        # switch of views, a reload and a turn of the phone keep the prompt
        # and the field in sight, in the middle of the line.
        for name, phone, size in [("a wide screen", False, (1000, 760)), ("a phone", True, (360, 740)),
                                  ("a narrow phone", True, (320, 640))]:
            with self.subTest(name):
                self.player.screen(*size, phone=phone)
                self.load([SECRET_417, SECRET_420])
                self.play([("line", "417")])
                self.wait_for_end()
                self.player.start_the_next_game()
                self.play([("keys", "41")])
                for act in ["switch", "switch back"]:
                    self.player.switch_view()
                    self.assert_prompt_and_field_in_sight(f"after the {act}")
                self.player.reload()
                self.wait_for_reads(1)
                self.assertEqual(self.player.field()[0], "41")
                self.assert_prompt_and_field_in_sight("after a reload")
                if phone:
                    for turned, act in [((size[1], size[0]), "turned"), (size, "turned back")]:
                        self.player.screen(*turned, phone=True)
                        self.player.wait_for("the page turned",
                                             lambda: self.player.run("return innerWidth") == turned[0])
                        self.assert_prompt_and_field_in_sight(f"{act}")
                self.play([("line", "")])
                self.wait_for_reads(2)
                self.assert_prompt_and_field_in_sight("after the guess")

    def test_an_ending_shows_the_way_on_and_takes_no_guess(self):
        # THE END and the game over, on a phone and a wide screen, in the
        # reading view: the status and Play again in sight, Play again with
        # the focus. A number typed then is taken by nothing (no field is
        # there to take it), and Enter starts the next game, its field empty.
        for name, phone, size, value, guess in [
                ("THE END on a phone", True, (360, 700), SECRET_417, "417"),
                ("the game over on a phone", True, (360, 700), SECRET_417, "oops"),
                ("THE END on a wide screen", False, (1000, 760), SECRET_415, "415")]:
            with self.subTest(name):
                self.player.screen(*size, phone=phone)
                self.load([value, SECRET_420])
                if self.view() != "reading":
                    self.player.switch_view()
                self.play([("line", guess)])
                self.wait_for_end()
                self.assertEqual(self.player.focused(), "again", "Play again does not have the focus")
                self.assertFalse(self.player.run("return document.getElementById('answer').checkVisibility()"),
                                 "an empty field waits after the ending")
                self.player.keys("41")
                self.assertEqual(self.player.field()[0], "", "the field took what was typed after the ending")
                self.player.start_the_next_game()
                self.assertEqual(self.player.field()[0], "")
                self.assertEqual(self.player.focused(), "answer")
                self.play([("line", "420")])
                self.wait_for_end(2)
                self.assert_same_as_native(SECRET_420, b"420\n", game=1)

    def test_the_field_is_whole_while_typing_at_every_width(self):
        # At the opening, where the page put the focus in the field, as the
        # player types there, and on a wide screen after a switch to the
        # reading view, each key leaves the whole field in sight, its border
        # too (the driver checks it after every key).
        for name, phone, size in [("320 px", True, (320, 640)), ("360 px", True, (360, 640)),
                                  ("447 px", True, (447, 700)), ("1000 px", False, (1000, 760))]:
            with self.subTest(name):
                self.player.screen(*size, phone=phone)
                self.load([SECRET_417])
                if self.view() != "reading":
                    self.player.switch_view()
                self.assertEqual(self.player.focused(), "answer")
                for key in "500":
                    self.player.keys(key)
                self.assert_prompt_and_field_in_sight("while typing")
                self.play([("keys", "\n"), ("keys", "4")])
                self.wait_for_reads(2)
                self.assert_prompt_and_field_in_sight("after a guess")

    def test_a_new_game_begins_at_the_top_of_the_story_s_box(self):
        # Enter at an ending: the new game's first line, the rule, is at
        # the top of the story's box and its opening is read from there, the
        # last game above it, out of sight; in both views, at every width.
        rule = "\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500"
        where = """
            const rule = Array.from(document.querySelectorAll('#reading .rule')).at(-1).getBoundingClientRect();
            const above = Array.from(document.querySelectorAll('#reading p'))
                .filter(line => line.textContent === 'THE END').at(-1).getBoundingClientRect();
            return { rule: rule.top, above: above.bottom, top: visualViewport.offsetTop };
            """
        for name, phone, size in [("320 px", True, (320, 640)), ("360 px", True, (360, 740)),
                                  ("1280 px", False, (1280, 800))]:
            for view in ["reading", "terminal"]:
                with self.subTest(f"{view}, {name}"):
                    self.player.screen(*size, phone=phone)
                    self.load([SECRET_417, SECRET_420])
                    if self.view() != view:
                        self.player.switch_view()
                    self.play([("line", "417")])
                    self.wait_for_end()
                    self.player.start_the_next_game()
                    if view == "terminal":
                        # As after a terminal's clear: the rule on the top row,
                        # unless the opening below it is longer than the
                        # screen, which then shows its end, every row of it
                        # the new game's.
                        opening = [rule, ""] + terminal_rows(story_pieces(SECRET_420, [])[:2],
                                                             self.player.terminal_columns())

                        def from_the_top():
                            rows = self.player.terminal_rows()
                            shown = len(rows)
                            while rows and not rows[-1]:
                                rows.pop()
                            return rows == (opening if len(opening) < shown else opening[-len(rows):])

                        try:
                            self.player.wait_for("the new game at the top", from_the_top)
                        except Timeout:
                            pass
                        self.assertTrue(from_the_top(), "the new game does not begin at the terminal's top: "
                                        f"{self.player.terminal_rows()[:4]}")
                    else:
                        seen = self.player.run(where)
                        self.assertLessEqual(abs(seen["rule"] - seen["top"] - 12), 2,
                                             f"the new game does not begin at the top of the screen: {seen}")
                        self.assertLessEqual(seen["above"], seen["top"], f"the last game's end is in sight: {seen}")
                    self.screenshot(f"new-game-{view}-{size[0]}")
                    self.play([("line", "420")])
                    self.wait_for_end(2)
                    self.assert_same_as_native(SECRET_420, b"420\n", game=1)

    def test_the_status_waits_for_the_prompt_it_tells_of(self):
        # On a wide screen the terminal is fetched as the game starts: the
        # status asks the player to type only once the terminal is there,
        # with the story and its prompt, not while it is still blank.
        self.player.before_each_page(RECORDER % (json.dumps([SECRET_417]), "true") + STATUS_WATCH)
        self.player.open(self.origin + "/")
        self.wait_for_reads(1)
        self.assertEqual(self.view(), "terminal")
        self.player.wait_for("the status", lambda: self.player.run(
            "return document.getElementById('status').textContent") == "Type a number and press Enter.")
        self.assertEqual(self.player.run("return window.kestrawn_terminal_at_status"), [True],
                         "the status asked the player to type before the terminal was there")
        # (The terminal draws what it holds at the next frame, or later.)
        rows = self.drawn(lambda: [row for row in self.player.terminal_rows() if row.startswith("what number")],
                          [PROMPT.rstrip("\n")])
        self.assertEqual(rows, [PROMPT.rstrip("\n")], "no prompt in the terminal")
        self.play([("line", "417")])
        self.wait_for_end()
        self.assert_same_as_native(SECRET_417, b"417\n")

    def test_the_terminal_is_readable_at_every_width_and_sized_to_its_columns(self):
        # Never under 12 px, and never wider than the screen: where 80
        # columns at 12 px do not fit, the columns that do, the story's lines
        # wrapped onto them as a terminal of that width wraps them; nothing
        # pans sideways, in the terminal or the page. Its box is as wide as
        # its columns, its scroll bar at their edge, its edge seen; on a wide
        # screen lined up with the header's title. Screenshots in both
        # schemes, the field with the focus and not.
        for name, phone, size, wrapped in [("320 px", True, (320, 640), True), ("360 px", True, (360, 740), True),
                                           ("600 px", True, (600, 800), True),
                                           ("1280 px", False, (1280, 800), False)]:
            with self.subTest(name):
                self.player.screen(*size, phone=phone)
                self.load([SECRET_417])
                if self.view() != "terminal":
                    self.player.switch_view()
                self.play([("line", "500")])
                self.wait_for_reads(2)
                self.player.wait_for("the terminal shown", self.player.switch_enabled)
                self.assert_terminal_shows(story_pieces(SECRET_417, ["500\n"])[:-1])
                seen = self.player.run(TERMINAL_LAYOUT)
                self.assertGreaterEqual(seen["font"], 12, f"the terminal's text is too small to read: {seen}")
                page_width, screen_width = seen["page"]
                self.assertLessEqual(page_width, screen_width, "the page scrolls sideways")
                content, box = seen["pans"]
                self.assertLessEqual(content, box, f"the terminal pans sideways in its box: {seen}")
                self.assertLessEqual(seen["box"][1], screen_width, f"the terminal is wider than the screen: {seen}")
                self.assertLessEqual(seen["viewport"][1], seen["box"][1], f"the columns run out of the box: {seen}")
                columns = self.player.terminal_columns()
                if wrapped:
                    self.assertLess(columns, 80, f"80 columns at {seen['font']} px on a {name} screen")
                else:
                    self.assertEqual(columns, 80)
                left, right = seen["columns"]
                bar_left, bar_right = seen["scroll_bar"]
                self.assertLessEqual(abs(bar_left - right), 1.5, f"the scroll bar is not at the columns' edge: {seen}")
                self.assertLessEqual(bar_right, seen["box"][1], f"the scroll bar is not in the box: {seen}")
                width, colour, ground = seen["edge"]
                self.assertGreaterEqual(width, 1, "the terminal has no edge")
                self.assertNotEqual(colour, ground, "the terminal's edge is the ground's colour")
                if not phone:
                    self.assertLessEqual(abs(seen["box"][0] - seen["title"][0]), 1,
                                         f"the terminal is not lined up with the header: {seen}")
                    self.assertLessEqual(abs(seen["box"][0] - (screen_width - seen["box"][1])), 1.5,
                                         f"the terminal is not centred: {seen}")
                for scheme in ["dark", "light"]:
                    self.player.scheme(scheme)
                    self.player.run("document.getElementById('answer').focus()")
                    self.screenshot(f"terminal-{size[0]}-{scheme}-focused")
                    self.player.run("document.getElementById('switch-view').focus()")
                    self.screenshot(f"terminal-{size[0]}-{scheme}-unfocused")
                self.player.scheme("dark")

    def test_a_turn_of_the_phone_reflows_the_terminal_whole(self):
        # A phone turned and turned back, a guess half typed: the story
        # wrapped again at each width, whole, the newest line and the prompt
        # with the guess under it in sight; the guess handed over whole.
        self.player.as_phone(360, 740)
        self.load([SECRET_417])
        self.player.switch_view()
        self.play([("line", "500"), ("keys", "41")])
        pieces = story_pieces(SECRET_417, ["500\n"])[:-2] + [("41", True)]
        widths = set()
        for turned in [(740, 360), (360, 740), (320, 640)]:
            self.player.screen(*turned, phone=True)
            self.player.wait_for("the page turned", lambda: self.player.run("return innerWidth") == turned[0])
            self.player.wait_for("the terminal fitted to the screen", lambda: self.player.run(FITTED))
            self.assert_terminal_shows(pieces)
            self.assert_prompt_and_field_in_sight(f"at {turned}")
            widths.add(self.player.terminal_columns())
        self.assertEqual(len(widths), 3, f"the terminal did not take the columns of each width: {widths}")
        self.play([("keys", "7\n")])
        self.wait_for_end()
        self.assert_same_as_native(SECRET_417, b"500\n417\n")

    def test_the_reading_view_is_a_centred_column_its_title_said_once(self):
        # On a wide screen, the column in the middle, lined up with the
        # header's title; on a phone, the story's own first line the only
        # title drawn.
        for name, phone, size in [("1000 px", False, (1000, 760)), ("360 px", True, (360, 740))]:
            with self.subTest(name):
                self.player.screen(*size, phone=phone)
                self.load([SECRET_417])
                if self.view() != "reading":
                    self.player.switch_view()
                seen = self.player.run(READING_LAYOUT)
                left, right = seen["column"]
                self.assertLessEqual(abs(left - (seen["width"] - right)), 1.5, f"the column is not centred: {seen}")
                if phone:
                    self.assertFalse(seen["title_drawn"], "the title is drawn above the story's own")
                else:
                    self.assertLessEqual(abs(seen["title"] - left), 1,
                                         f"the column is not lined up with the title: {seen}")
                self.screenshot(f"reading-column-{size[0]}")
