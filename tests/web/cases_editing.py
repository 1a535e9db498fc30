"""The page's games as the native game plays them, whatever the keys: each
game's output the native game's, byte for byte and write for write, for the
line meant; a terminal's line editing, pastes, every kind of keyboard, and
playing again."""

from native import native_run, shown_in_a_terminal, story_pieces
from page_case import PageCase
from page_texts import KEYBOARD_229, PROMPT, SECRET_415, SECRET_417, SECRET_420
from player import KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP


class EditingCases(PageCase):
    def test_games_match_the_native_game(self):
        hundred_thousand_ones = "1" * 100000
        zeros_then_417 = "0" * 99997 + "417"
        sessions = [
            # name, steps, what the native game reads
            ("a first nope", [("line", "nope")], b"nope\n"),
            ("500, 0, nope", [("line", "500"), ("line", "0"), ("line", "nope")], b"500\n0\nnope\n"),
            ("the whole game to the happy ending",
             [("line", "500"), ("line", "0"), ("line", "416"), ("line", "418"), ("line", "+0417")],
             b"500\n0\n416\n418\n+0417\n"),
            ("the end of input at once", [("control", "d")], b""),
            ("the end of input after a guess", [("line", "500"), ("control", "d")], b"500\n"),
            ("Ctrl+D hands over a line without its end", [("keys", "41"), ("control", "d"), ("line", "7")],
             b"417\n"),
            ("UTF-8 typed and echoed", [("line", "  \u2665 caf\u00e9\t")], "  \u2665 caf\u00e9\t\n".encode()),
            ("Backspace over non-ASCII characters",
             [("keys", "\u2665\u00e9\b\b41"), ("line", "7")], b"417\n"),
            ("Backspace over a letter with a combining accent", [("keys", "4e\u0301\b1"), ("line", "7")], b"417\n"),
            ("Backspace over a character beyond 16 bits", [("keys", "41\U0001f642\b"), ("line", "7")], b"417\n"),
            ("Ctrl+U takes back the line, Ctrl+W a word",
             [("keys", "999"), ("control", "u"), ("keys", "417 x"), ("control", "w"), ("line", "")], b"417 \n"),
            ("a paste of several lines", [("paste", "500\n0\r\nnope\n")], b"500\n0\nnope\n"),
            ("a 100,000-digit line that is too large", [("paste", hundred_thousand_ones + "\n")],
             hundred_thousand_ones.encode() + b"\n"),
            ("a 100,000-digit line that wins", [("paste", zeros_then_417), ("line", "")],
             zeros_then_417.encode() + b"\n"),
        ]
        for name, steps, stdin in sessions:
            with self.subTest(name):
                self.load([SECRET_417])
                self.play(steps)
                self.wait_for_end()
                self.assert_same_as_native(SECRET_417, stdin)
                if name == "the whole game to the happy ending":
                    self.screenshot("ending")

    def test_play_again_draws_a_new_secret(self):
        self.load([SECRET_417, SECRET_420, SECRET_415])
        self.play([("line", "417")])
        self.wait_for_end(1)
        self.assertTrue(self.player.run("return !document.getElementById('again').hidden"),
                        "no way to play again is offered")
        # Keys typed after the ending are not a game's input; Enter starts another.
        self.player.keys("500")
        self.player.start_the_next_game()
        self.play([("line", "417"), ("line", "420")])
        self.wait_for_end(2)
        # And the button starts another.
        self.player.click("#again")
        self.wait_for_reads(4)
        self.play([("line", "nope")])
        self.wait_for_end(3)
        self.assertEqual(len(self.record()["games"]), 3)
        self.assert_same_as_native(SECRET_417, b"417\n", game=0)
        self.assert_same_as_native(SECRET_420, b"417\n420\n", game=1)
        self.assert_same_as_native(SECRET_415, b"nope\n", game=2)

    def test_a_generator_that_fails_stops_the_story(self):
        self.load("fail")
        self.wait_for_end()
        writes, errors = self.player.game()
        native_opening, _ = native_run(SECRET_417, b"")
        opening = native_opening[:native_opening.index(b"what number")]
        self.assertEqual(b"".join(writes), opening)
        self.assertEqual(self.record()["ends"], [101])
        self.assertEqual(len(errors), 1)
        self.assertTrue(errors[0].startswith(b"the per-thread random generator could not be initialised"), errors)

    def test_every_keyboard_types_what_was_meant_in_both_views(self):
        # Each way a keyboard gives text, in each view: what the game reads
        # must be the native game's for the line meant, and the line shown
        # under the prompt what was typed, once.
        paste = lambda text: ("paste", text)  # noqa: E731
        backspace = ("press", ("Backspace", "Backspace", 8))
        # An input method takes the Enter that ends its composition: the
        # page sees it with keyCode 229.
        composing_enter = ("press", ("Enter", "Enter", 229))
        cases = [
            # name, steps, the line meant in the reading view and in the
            # terminal's (what the game reads, less the line feed)
            ("fast keys with keyCode 229, in one task", [("229", "417")], "417"),
            ("229 keys and the keyboard's Backspace", [("229", "4178\b")], "417"),
            ("keys at a player's pace", [("229", "4"), ("229", "1"), ("229", "7")], "417"),
            ("dictated text", [("insert", "417")], "417"),
            ("an input method's composition", [("compose", "\u306b\u307b"), ("insert", "\u65e5\u672c")],
             "\u65e5\u672c"),
            ("Enter while an input method composes", [("compose", "\u306b\u307b"), composing_enter,
                                                      ("insert", "\u65e5\u672c")],
             "\u65e5\u672c"),
            ("a dead key's accent", [("keys", "caf"), ("compose", "\u00b4"), ("insert", "\u00e9")], "caf\u00e9"),
            ("Backspace over a thumb with its skin tone", [paste("41\U0001f44d\U0001f3fd"), ("keys", "\b"),
                                                           ("keys", "7")], "417"),
            ("Backspace over a flag", [("insert", "41\U0001f1eb\U0001f1f7"), backspace, ("keys", "7")], "417"),
            ("Backspace over e and its accent pasted as one", [paste("41e\u0301"), ("keys", "\b"), ("keys", "7")],
             "417"),
            ("arrow keys are no text", [("keys", "41" + KEY_LEFT + KEY_RIGHT + KEY_UP + KEY_DOWN + "7")], "417"),
            # At a terminal the cursor stays at the line's end, where the
            # next key is drawn; the reading view's field is the browser's,
            # whose caret moves.
            ("a key after the left arrow", [("keys", "41" + KEY_LEFT + "7")], ("471", "417")),
            ("a tab inside a guess", [("keys", "4\t17")], "4\t17"),
        ]
        for phone in [True, False]:
            for name, steps, meant in cases:
                with self.subTest(f"{name}, {'reading' if phone else 'terminal'} view"):
                    if isinstance(meant, tuple):
                        meant = meant[0] if phone else meant[1]
                    self.player.as_phone() if phone else self.player.as_desktop()
                    self.load([SECRET_417])
                    self.player.tap("#story-box")
                    for kind, argument in steps:
                        if kind == "229":
                            self.player.run(KEYBOARD_229, argument)
                        elif kind == "compose":
                            self.player.compose(argument)
                        elif kind == "press":
                            self.player.raw_key(*argument)
                        else:
                            self.play([(kind, argument)])
                    self.player.keys("\n")
                    # The game's answer: its end for the line meant, or its
                    # next prompt for a line that was not.
                    self.player.wait_for("the game's answer",
                                         lambda: self.record()["reads"] >= 2 or self.record()["ends"])
                    writes, _ = self.player.game()
                    told = native_run(SECRET_417, (meant + "\n").encode())[0]
                    if not self.record()["ends"]:
                        # The native game's input ends after the line: up to
                        # its next prompt, it is the page's.
                        told = told[:told.rindex(PROMPT.encode()) + len(PROMPT)]
                    self.assertEqual(b"".join(writes), told, "the game did not read the line meant")
                    if phone:
                        shown = [text for text, kind in self.player.reading_lines() if kind == "typed"]
                        self.assertEqual(shown, [meant], "the line shown is not the line typed")
                    else:
                        def shown():
                            rows = self.player.terminal_rows()
                            return rows[rows.index(PROMPT[:-1]) + 1] if PROMPT[:-1] in rows else None

                        self.assertEqual(self.drawn(shown, shown_in_a_terminal(meant)), shown_in_a_terminal(meant),
                                         "the line shown is not the line typed")

    def test_keys_the_terminal_has_not_drawn_yet_are_taken_back_where_they_are(self):
        # A busy page (a slow phone, a loaded machine) hands the terminal
        # Backspaces and the Enter after them, and the game takes the line,
        # all before the terminal has drawn any of it: the Backspaces still
        # take back only what they took from the line, wherever it was
        # drawn, and the story above stays as it was.
        self.load([SECRET_417])
        self.player.wait_for("the terminal shown", self.player.switch_enabled)
        self.player.tap("#story-box")
        self.player.run(KEYBOARD_229, "4189")

        def typed_line():
            rows = self.player.terminal_rows()
            return rows[rows.index(PROMPT[:-1]) + 1] if PROMPT[:-1] in rows else None

        self.player.wait_for("the keys drawn", lambda: typed_line() == "4189")
        self.player.run(KEYBOARD_229, "\b\b7\n")
        self.wait_for_end()
        self.assert_same_as_native(SECRET_417, b"417\n")
        self.assert_terminal_shows(story_pieces(SECRET_417, ["417\n"]))

    def test_lines_pasted_ahead_of_an_ending_are_no_game_s(self):
        # A paste of several lines is several lines, in either view; those
        # that the game did not read before its ending are not the next's.
        for phone in [True, False]:
            with self.subTest("reading view" if phone else "terminal view"):
                self.player.as_phone() if phone else self.player.as_desktop()
                self.load([SECRET_417, SECRET_420])
                self.play([("paste", "500\r\n417\n420\n")])
                self.wait_for_end(1)
                self.player.start_the_next_game()
                self.play([("line", "nope")])
                self.wait_for_end(2)
                self.assert_same_as_native(SECRET_417, b"500\n417\n", game=0)
                self.assert_same_as_native(SECRET_420, b"nope\n", game=1)
