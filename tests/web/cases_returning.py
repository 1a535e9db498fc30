"""The story kept in the tab: when the page is loaded again (a reload, a Back
and a Forward that load it again), it goes on where it was, at the same
prompt with the same secret, mid-line, after an ending, after several games,
in the view it was in, and the game then ends as the native game does for
the same secret and lines; the screen reader is told once that it goes on.
A new release in between shows the old story and begins a new game; storage
that is turned off, full, or holding what the page did not write plays a new
game as the page always has.

The page's generator is fixed anew for each page (page_texts.py's RECORDER),
so that a return that drew a new secret rather than playing on the kept one
plays another game. The cases say what the player does and what a page that
returns must show; only those of storage that holds what the page did not
write know what it keeps (its key, and the form's number at its head)."""

import json
import os

from native import flowed_lines, native_run, paragraphs, story_pieces, terminal_rows, terminal_text
from page_case import NEW, OLD, PageCase, ServedSite, assert_runs_one_release, build_release, lasting, \
    publish_a_new_release, site_file
from cases_screen_reader import LIVE_REGIONS
from page_texts import CONTROLLED, PROMPT, RECORDER, RELEASES_KEPT, SECRET_415, SECRET_417, SECRET_420, UPDATE
from player import PATIENCE, Inexpressible

GOES_ON = "The story goes on where you left it."
RULE = "\n\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500\n\n"

# Run before the page's own scripts, beside RECORDER: each view the page has
# shown since it began, in order (a view shown and then another in the same
# task counts, though no frame was drawn between). (RECORDER keeps every
# error that reached the page's top, uncaught.)
WATCH = r"""
(() => {
    const shown = window.kestrawn_views_shown = [];
    new MutationObserver(records => {
        for (const record of records) {
            if (record.oldValue) {
                shown.push(record.oldValue);
            }
        }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-view'], attributeOldValue: true });
})();
"""

VIEWS_SHOWN = """
const shown = window.kestrawn_views_shown.slice();
const now = document.documentElement.dataset.view;
if (now) {
    shown.push(now);
}
return shown.filter((view, at) => at === 0 || shown[at - 1] !== view);
"""

# A browser that keeps no site data: its storage throws at the first touch.
STORAGE_OFF = r"""
for (const name of ['sessionStorage', 'localStorage']) {
    Object.defineProperty(window, name, {
        configurable: true,
        get() {
            throw new DOMException('The operation is insecure.', 'SecurityError');
        },
    });
}
"""

# Another site on the same origin, whose story fills the tab's storage but
# for a quarter of a mebibyte, once.
STORAGE_NEARLY_FULL = r"""
(() => {
    if (sessionStorage.getItem('elsewhere-story') !== null) {
        return;
    }
    let low = 0;
    let high = 1 << 24;
    while (high - low > 4096) {
        const middle = Math.floor((low + high) / 2);
        try {
            sessionStorage.setItem('elsewhere-story', 'e'.repeat(middle));
            low = middle;
        } catch {
            high = middle;
        }
    }
    sessionStorage.setItem('elsewhere-story', 'e'.repeat(low - (1 << 18)));
})();
"""

# What the tab keeps, changed before the page's own scripts read it: each
# item of the origin's session storage, made over by `make(key, value)`
# into [key, value] (or null, to leave it out), once.
MAKE_STORAGE_OVER = r"""
(() => {
    if (sessionStorage.getItem('kestrawn-made-over') !== null) {
        return;
    }
    const make = %s;
    const items = Object.keys(sessionStorage).map(key => [key, sessionStorage.getItem(key)]);
    sessionStorage.clear();
    for (const [key, value] of items) {
        const made = make(key, value);
        if (made) {
            sessionStorage.setItem(made[0], made[1]);
        }
    }
    sessionStorage.setItem('kestrawn-made-over', 'yes');
})();
"""

MADE_OVER = {
    "cut short": "(key, value) => [key, value.slice(0, Math.floor(value.length / 2))]",
    "edited": "(key, value) => [key, value.replace('500', '600')]",
    "in another release's form": r"(key, value) => [key, value.replace(/^(\S+) \d+ /, '$1 7 ')]",
    "another copy's, in another folder": "(key, value) => [key.replace(/ \\/$/, ' /elsewhere/'), value]",
}

# A story as the release before this page's form kept it (its form 1: the
# whole story under the tab's key, after its header and checksum), put in
# the tab's storage before the page's own scripts read it, once: `story` is
# what it kept, its release another's.
KEPT_BY_THE_RELEASE_BEFORE = r"""
(() => {
    if (sessionStorage.getItem('kestrawn-made-over') !== null) {
        return;
    }
    const payload = JSON.stringify(%s);
    let hash = 0x811c9dc5;
    for (let at = 0; at < payload.length; at++) {
        hash = Math.imul(hash ^ payload.charCodeAt(at), 0x01000193);
    }
    const sum = (hash >>> 0).toString(16).padStart(8, '0');
    sessionStorage.clear();
    sessionStorage.setItem('kestrawn-story /', `kestrawn-story 1 ${sum} ${payload}`);
    sessionStorage.setItem('kestrawn-made-over', 'yes');
})();
"""

# The game's instance made only once the terminal is open, as when the
# terminal's files come before the game's on a slow network.
TERMINAL_FIRST = r"""
(() => {
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (...arguments_) => new Promise(resolve => {
        const go = () => resolve(instantiate.apply(WebAssembly, arguments_));
        if (document.querySelector('.xterm-screen')) {
            go();
            return;
        }
        const observer = new MutationObserver(() => {
            if (document.querySelector('.xterm-screen')) {
                observer.disconnect();
                go();
            }
        });
        observer.observe(document, { subtree: true, childList: true });
    });
})();
"""

# The terminal's font, which the terminal waits for, does not come while the
# page is shown, and its fetch is cut short as the page is left, as a
# browser cuts short the fetches of a page that it leaves. The font set is
# reached through the document's own: a Chromium before 151 has
# document.fonts but no FontFaceSet among the window's names.
TERMINAL_CUT_SHORT = r"""
(() => {
    const waiting = [];
    Object.getPrototypeOf(document.fonts).load = () => new Promise((resolve, reject) => waiting.push(reject));
    addEventListener('beforeunload', () => {
        for (const reject of waiting) {
            reject(new DOMException('The fetch was cut short.', 'AbortError'));
        }
    });
})();
"""

# What the page waits for comes while the browser tells the page's observers
# of resizes, as WebKit may settle a promise of its own (the font set's, or
# WebAssembly's) as it lays the page out: the page's scripts then go on after
# an observer's call, within the browser's loop of resize observations. Given
# the object and the name of its function that promises it, and the element
# whose observer's call lets it come.
AMID_RESIZES = r"""
(() => {
    const [owner, name, observed] = %s;
    const of = { fonts: Object.getPrototypeOf(document.fonts), WebAssembly }[owner];
    const promised = of[name];
    of[name] = function (...arguments_) {
        return promised.apply(this, arguments_).then(value => new Promise(resolve => {
            const observer = new ResizeObserver(() => {
                observer.disconnect();
                resolve(value);
            });
            observer.observe(document.getElementById(observed));
        }));
    };
})();
"""

# The page's bound on a reload's wait for a new release, 20 seconds, made
# two, once in the tab: a case that meets the bound waits for the reload
# given up, not for the clock; a reload after it waits as the page does.
SHORTER_BOUND = r"""
(() => {
    const used = 'case: the bound shortened';
    const set_timeout = window.setTimeout;
    window.setTimeout = function (callback, delay, ...rest) {
        if (delay === 20000 && !sessionStorage.getItem(used)) {
            sessionStorage.setItem(used, 'yes');
            delay = 2000;
        }
        return set_timeout.call(window, callback, delay, ...rest);
    };
})();
"""

CANNOT_SHOW = "The terminal view could not be opened"

WAITING = "Type a number and press Enter."

GAVE_UP = "The newest version of the page is still on its way"

RELOAD_OFFERED = "return document.getElementById('reload')?.hidden === false"

# Notes when a new worker takes the page over.
TAKEN_OVER = """
window.kestrawn_taken_over = false;
navigator.serviceWorker.addEventListener('controllerchange', () => { window.kestrawn_taken_over = true; });
"""

ANSWER_IN_SIGHT = """
const box = document.getElementById('answer-row').getBoundingClientRect();
return [box.top, box.bottom, innerHeight];
"""

FOOTER = """
return [document.getElementById('status').textContent, !document.getElementById('again').hidden];
"""


def new_release(text):
    """The new release's text of the game's story."""
    return text.replace("what number will", "what Number will")


def to_the_prompt(value, lines):
    """The native game's story, as pieces, up to the prompt that waits after
    these lines (each typed at its prompt)."""
    return story_pieces(value, lines)[:2 + 3 * len(lines)]


class ReturningCases(PageCase):
    # ---- the player's acts ----------------------------------------------------

    def prepare(self, values, *scripts):
        """Every page from the next one on: its generator fixed to `values`,
        the watch, and `scripts`."""
        self.player.before_each_page(RECORDER % (json.dumps(values), "true") + WATCH + "".join(scripts))

    def open_page(self, values, *scripts, origin=None):
        """Opens the page afresh, as the address bar does, and waits for the
        game's first read."""
        self.prepare(values, *scripts)
        self.player.open((origin or self.origin) + "/")
        self.wait_for_reads(1)

    def leave(self):
        """Marks the document on the screen, so that the next one is known
        to be another (loaded again, not kept in the browser's memory)."""
        self.player.run("window.kestrawn_left_behind = true;")

    def loaded_again(self):
        if self.player.run("return window.kestrawn_left_behind === true"):
            raise Inexpressible("the browser kept the page in its memory (its back-forward cache) rather than "
                                "load it again, and no act of the player's turns that off")

    def reload(self, values, *scripts, ended=False):
        """The browser's reload, the generator of the page that loads fixed to
        `values`; waits for the story's return: the game's read at its prompt
        or, after an ending, Play again. Gives the writes of the game that
        was being played."""
        writes = self.player.game(len(self.record()["games"]) - 1)[0]
        self.prepare(values, *scripts)
        self.leave()
        self.player.reload()
        self.wait_for_the_return(ended)
        return writes

    def wait_for_the_return(self, ended=False):
        if ended:
            self.player.wait_for("Play again offered", lambda: self.player.run(FOOTER)[1])
        else:
            self.wait_for_reads(1)
        self.loaded_again()

    def play_to_the_end(self, lines):
        """Types the lines, each at its prompt, and waits for the game's end or
        for it to ask again, which is no end."""
        ends = len(self.record()["ends"])
        reads = self.record()["reads"]
        self.play([("line", line) for line in lines])
        self.player.wait_for("the end of the game, or its next prompt", lambda: (
            len(self.record()["ends"]) > ends or self.record()["reads"] >= reads + len(lines)))
        self.assertEqual(len(self.record()["ends"]), ends + 1, "the game did not end as the native game does")

    def story_shown(self, pieces):
        """Whether the view on the screen shows the story of these pieces:
        the reading view in flowed lines, the terminal its last rows."""
        if self.view() == "reading":
            return [text for text, _ in self.player.reading_lines()] == flowed_lines(pieces)
        rows = self.player.terminal_rows()
        on_screen = len(rows)
        while rows and not rows[-1]:
            rows.pop()
        told = terminal_rows(pieces, self.player.terminal_columns())
        if len(told) < on_screen:
            return rows == told
        # A story longer than the screen fills it, to the cursor's row at
        # the bottom (blank at a prompt).
        return len(rows) >= on_screen - 1 and rows == told[-len(rows):]

    def wait_for_the_story(self, pieces):
        self.player.wait_for("the story as it stands", lambda: self.story_shown(pieces))

    def save_story(self):
        """The story that Save story saves."""
        path = os.path.join(self.player.downloads(), "kestrawn-story.txt")
        if os.path.exists(path):
            os.remove(path)
        self.player.click("#save")
        self.player.wait_for("the saved story", lambda: self.player.download_finished(path))
        with open(path, "rb") as saved:
            story = saved.read()
        os.remove(path)
        return story.decode()

    # ---- what the page must show --------------------------------------------------

    def assert_nothing_alarming(self):
        status, again = self.player.run(FOOTER)
        self.assertEqual([status, again], ["Type a number and press Enter.", False])
        self.assertEqual(self.record()["errors"], [], "the page failed")

    def assert_a_new_game_as_today(self, value):
        """The page plays a new game, as on a first visit: the game's opening
        and nothing before it, nothing said of a return, and no failure."""
        opening = to_the_prompt(value, [])
        self.wait_for_the_story(opening)
        self.assertEqual(b"".join(self.player.game(0)[0]), terminal_text(opening).encode())
        self.assertNotIn(GOES_ON, self.player.story_log())
        self.assert_nothing_alarming()

    # ---- a reload ----------------------------------------------------------------

    def test_a_reload_mid_game_goes_on_at_the_same_prompt_with_the_same_secret(self):
        # On a phone, in the reading view; on a wide screen, in the terminal;
        # and on a wide screen in the reading view the player chose, which a
        # return keeps though the choice is forgotten and the screen's own
        # would be the terminal. The page loaded again draws its generator's
        # first value again (420), so that a new secret would judge 417 too low.
        # A long story too, on a phone, whose lines the reading view holds
        # in many blocks, most of them not drawn until they are in sight.
        short = ["500\n", "416\n"]
        long = ["500\n"] * 60 + ["416\n"]
        for name, phone, switch, lines in [("a phone, reading", True, False, short),
                                           ("a wide screen, terminal", False, False, short),
                                           ("a wide screen, reading by choice", False, True, short),
                                           ("a phone, a long story", True, False, long)]:
            with self.subTest(name):
                self.player.as_phone() if phone else self.player.as_desktop()
                self.open_page([SECRET_417])
                if switch:
                    self.player.switch_view()
                view = self.view()
                self.play([("line", line[:-1]) for line in lines])
                self.wait_for_reads(len(lines) + 1)
                story = to_the_prompt(SECRET_417, lines)
                self.wait_for_the_story(story)
                first = self.reload([SECRET_420])
                self.assertEqual(self.view(), view, "the story returned in another view")
                self.assertEqual(self.player.run(VIEWS_SHOWN), [view], "the page flickered through the views")
                self.wait_for_the_story(story)
                self.assertEqual(self.player.field()[0], "")
                self.assertEqual(self.player.story_log(), [GOES_ON], "the screen reader is told the story again")
                if view == "reading":
                    top, bottom, height = self.player.run(ANSWER_IN_SIGHT)
                    self.assertTrue(0 <= top and bottom <= height, "the reading view is not at the prompt")
                self.assertEqual(self.player.focused(), "answer")
                self.play_to_the_end(["417"])
                after = self.assert_same_as_native(SECRET_417, "".join(lines + ["417\n"]).encode(), before=first)
                self.assertEqual(self.player.story_log(), [GOES_ON] + paragraphs(after))
                self.assertEqual(self.record()["errors"], [])

    @lasting(8)
    def test_a_paste_of_ten_thousand_lines_is_the_native_game_s_and_returns_whole(self):
        # Wrong guesses, too high and too low, and a last line that is no
        # number: the game over. Pasted whole, then a reload, which returns
        # to the story ended; or pasted but for its last line, a reload,
        # which plays the 9,999 guesses again, and then the last line typed.
        # A paste is typed ahead, as at a terminal: its lines are shown
        # under the first prompt, and the game's answers after them.
        lines = [f"{(turn * 7919) % 415}\n" if turn % 2 else f"{425 + (turn * 7919) % 9000}\n"
                 for turn in range(9999)] + ["the end\n"]
        output = native_run(SECRET_417, "".join(lines).encode())[0].decode()
        opening = output.index(PROMPT) + len(PROMPT)
        last = output.rindex(PROMPT) + len(PROMPT)
        ahead = [(output[:opening], False), ("".join(lines), True), (output[opening:], False)]
        cut = [(output[:opening], False), ("".join(lines[:-1]), True), (output[opening:last], False),
               (lines[-1], True), (output[last:], False)]
        self.player.as_phone()
        for name, pasted, story in [("to its game over, then a reload", lines, ahead),
                                    ("a reload before its last line", lines[:-1], cut)]:
            with self.subTest(name):
                self.open_page([SECRET_417])
                self.play([("paste", "".join(pasted))])
                ended = pasted == lines
                if ended:
                    self.wait_for_a_long_game(lambda record: record["ends"])
                    writes = self.assert_same_as_native(SECRET_417, "".join(lines).encode())
                    self.assert_same_lines(self.player.reading_lines(), flowed_lines(story),
                                           "the reading view does not show the native game's story")
                    self.assert_same_lines(self.player.story_log(), paragraphs(writes),
                                           "the screen reader is not told the native game's story")
                else:
                    self.wait_for_a_long_game(lambda record: record["reads"] > len(pasted))
                first = self.reload([SECRET_420], ended=ended)
                if not ended:
                    self.play([("line", lines[-1][:-1])])
                    self.wait_for_a_long_game(lambda record: record["ends"])
                    self.assert_same_as_native(SECRET_417, "".join(lines).encode(), before=first)
                # The lines above the screen are drawn after those on it.
                self.player.wait_for("the story drawn whole", lambda: self.player.run(
                    "return document.querySelectorAll('#reading p').length") >= len(flowed_lines(story)))
                self.assert_same_lines(self.player.reading_lines(), flowed_lines(story),
                                       "the story returned to is not the one told")
                self.assertTrue(self.save_story() == terminal_text(story), "the story saved is not the one told")
                self.assertEqual(self.record()["errors"], [])

    def wait_for_a_long_game(self, condition):
        """Waits until `condition(record)` holds, for as long as a story of
        many thousand lines may take on a loaded machine."""
        self.player.wait_for("the long game", lambda: condition(self.player.page_working(self.record())),
                             patience=600)

    def assert_same_lines(self, shown, expected, message):
        """The lines shown (text, or [text, class]) are those expected; else
        fails naming the first that is not, rather than with the diff of
        thousands of lines."""
        shown = [line[0] if isinstance(line, list) else line for line in shown]
        if shown != expected:
            at = next((at for at, (one, other) in enumerate(zip(shown, expected)) if one != other),
                      min(len(shown), len(expected)))
            self.fail(f"{message}: of {len(shown)} lines shown and {len(expected)} expected, line {at} is "
                      f"{shown[at:at + 1]!r}, not {expected[at:at + 1]!r}")

    def test_a_reload_mid_line_keeps_the_line_being_typed(self):
        # The line in the field and, on a wide screen, echoed under its
        # prompt; also with the game's instance made only once the terminal
        # has opened, so that the player types before the game is there.
        for name, phone, scripts in [("a phone", True, []), ("a wide screen", False, []),
                                     ("a wide screen, the terminal first", False, [TERMINAL_FIRST])]:
            with self.subTest(name):
                self.player.as_phone() if phone else self.player.as_desktop()
                self.open_page([SECRET_417])
                self.assertEqual(self.view(), "reading" if phone else "terminal")
                self.play([("line", "500"), ("keys", "41")])
                self.wait_for_reads(2)
                # The player reloads once the keys are in the field, as they
                # see them: a driver may hand the browser keys that its page
                # has not yet had when the reload comes.
                self.player.wait_for("the keys in the field", lambda: self.player.field() == ["41", 2, 2])
                first = self.reload([SECRET_420], *scripts)
                self.assertEqual(self.player.field(), ["41", 2, 2], "the line being typed was not kept")
                if not phone:
                    # The story as it stood, and the line echoed under its prompt.
                    self.wait_for_the_story(to_the_prompt(SECRET_417, ["500\n"]) + [("41", True)])
                self.play([("keys", "7"), ("line", "")])
                self.wait_for_end()
                self.assert_same_as_native(SECRET_417, b"500\n417\n", before=first)
                self.wait_for_the_story(story_pieces(SECRET_417, ["500\n", "417\n"]))

    def test_a_reload_while_the_terminal_is_fetched_keeps_the_terminal(self):
        # The player plays and reloads before the terminal is open, and the
        # browser cuts its fetch short as it leaves the page (WebKit does):
        # the reading view that the page falls back on then is no choice of
        # the player's, and the story returns in the terminal.
        self.open_page([SECRET_417], TERMINAL_CUT_SHORT)
        self.assertEqual(self.view(), "terminal")
        self.play([("line", "500")])
        self.wait_for_reads(2)
        first = self.reload([SECRET_420])
        self.assertEqual(self.view(), "terminal", "the story returned in the reading view")
        self.wait_for_the_story(to_the_prompt(SECRET_417, ["500\n"]))
        self.play_to_the_end(["417"])
        self.assert_same_as_native(SECRET_417, b"500\n417\n", before=first)

    def test_what_comes_amid_resizes_is_laid_out_without_a_loop_of_resizes(self):
        # What the page lays out as the browser tells of resizes is told in
        # the next frame, not left out of this one (which the browser reports
        # as an error): the terminal opened and observed after its font, the
        # game's opening written into the story after its module is made.
        cases = [
            ("the terminal's font", "desktop", ["fonts", "load", "terminal"], "terminal"),
            ("the game's module", "phone", ["WebAssembly", "instantiate", "reading"], "reading"),
        ]
        for name, screen, promise, view in cases:
            with self.subTest(name):
                getattr(self.player, "as_" + screen)()
                self.open_page([SECRET_417], AMID_RESIZES % json.dumps(promise))
                self.assertEqual(self.view(), view)
                self.wait_for_the_story(to_the_prompt(SECRET_417, []))
                self.play_to_the_end(["417"])
                self.assertEqual(self.record()["errors"], [], "the page failed")

    def test_a_reload_after_an_ending_returns_ended_and_enter_plays_a_new_game(self):
        self.player.as_phone()
        self.open_page([SECRET_417])
        self.play_to_the_end(["500", "417"])
        before = self.player.reading_lines()
        self.reload([SECRET_420], ended=True)
        self.assertEqual(self.player.reading_lines(), before, "the ending is not on the screen")
        self.assertEqual(self.player.run(FOOTER),
                         ["The story is over. Press Enter or the button to play again.", True])
        self.assertEqual(self.record()["reads"], 0, "a game waits for input after its ending")
        self.assertEqual(self.player.story_log(), [GOES_ON])
        # Keys after the ending are no game's; Enter plays a new game below it.
        self.player.keys("500")
        self.player.start_the_next_game()
        self.play_to_the_end(["420"])
        writes = self.assert_same_as_native(SECRET_420, b"420\n")
        self.assertEqual(self.player.story_log(), [GOES_ON, "A new game begins."] + paragraphs(writes))
        lines = [text for text, _ in self.player.reading_lines()]
        self.assertEqual(lines[:len(before)], [text for text, _ in before])
        self.assertEqual(lines.count("Kestrawn: a Tulpo Fanfic"), 2)
        self.assertIn(RULE.strip(), lines)

    def test_a_reload_after_several_games_keeps_every_game_and_save_story_saves_them(self):
        self.open_page([SECRET_417, SECRET_420, SECRET_415])
        self.play_to_the_end(["417"])
        self.player.start_the_next_game()
        self.play([("line", "nope")])
        self.wait_for_end(2)
        self.player.start_the_next_game()
        self.play([("line", "500")])
        self.wait_for_reads(4)
        first = self.reload([SECRET_420])
        games = [terminal_text(story_pieces(SECRET_417, ["417\n"])),
                 terminal_text(story_pieces(SECRET_420, ["nope\n"]))]
        self.assertEqual(self.save_story(), RULE.join(games + [terminal_text(to_the_prompt(SECRET_415, ["500\n"]))]),
                         "the story saved after the return is not the whole story of the tab")
        self.play_to_the_end(["415"])
        self.assert_same_as_native(SECRET_415, b"500\n415\n", before=first)
        self.assertEqual(self.save_story(), RULE.join(games + [terminal_text(story_pieces(SECRET_415,
                                                                                            ["500\n", "415\n"]))]))

    def test_a_reload_as_the_story_opens_keeps_its_secret(self):
        # Nothing typed yet, and on a phone the terminal was chosen.
        self.player.as_phone()
        self.open_page([SECRET_417])
        self.player.switch_view()
        first = self.reload([SECRET_420])
        self.assertEqual(self.view(), "terminal")
        self.play_to_the_end(["417"])
        after = self.assert_same_as_native(SECRET_417, b"417\n", before=first)
        self.assertEqual(self.player.story_log(), [GOES_ON] + paragraphs(after))

    # ---- Back and Forward ----------------------------------------------------------

    def test_back_and_forward_load_the_story_again(self):
        # The game, a licence opened in the same tab, Back to the game; then
        # Forward to the licence and Back to the game again. A page that the
        # browser may keep in memory for Back and Forward is kept there; one
        # with an unload listener is loaded again, in every engine that
        # still honours it.
        self.open_page([SECRET_417])
        self.play([("line", "500")])
        self.wait_for_reads(2)
        parts = []
        licence = "/licences/kestrawn.txt"
        for away in [lambda: self.player.open(self.origin + licence), self.player.forward]:
            parts.append(self.player.game(len(self.record()["games"]) - 1)[0])
            self.prepare([SECRET_420])
            self.player.run("addEventListener('unload', () => {});")
            self.leave()
            away()
            self.player.wait_for("the licence", lambda: self.player.run("return location.pathname") == licence)
            self.player.back()
            self.wait_for_the_return()
            self.assertEqual(self.player.story_log(), [GOES_ON])
            if len(parts) == 1:
                self.play([("line", "416")])
                self.wait_for_reads(2)
        self.play_to_the_end(["417"])
        self.assert_same_as_native(SECRET_417, b"500\n416\n417\n",
                                   before=[write for part in parts for write in part])

    # ---- the screen reader ----------------------------------------------------------

    def test_a_screen_reader_is_told_once_that_the_story_goes_on(self):
        # In the terminal view, whose screen a screen reader does not read:
        # after one game and a reload mid-game in the next, the live region
        # tells that the story goes on, then only what comes after it, and
        # that the next game begins; the status line tells none of it.
        self.open_page([SECRET_417, SECRET_420])
        self.play_to_the_end(["417"])
        self.player.start_the_next_game()
        self.play([("line", "500")])
        self.wait_for_reads(3)
        first = self.reload([SECRET_415])
        regions = self.player.run(LIVE_REGIONS)
        self.assertEqual([name for name, _, _ in regions], ["story", "status"])
        self.assertEqual(regions[0][1], [GOES_ON], "the screen reader is told the story again")
        self.play([("line", "420")])
        self.wait_for_end()
        second = self.assert_same_as_native(SECRET_420, b"500\n420\n", before=first)
        self.player.start_the_next_game()
        self.play_to_the_end(["415"])
        third = paragraphs(self.player.game(1)[0])
        self.assertEqual(self.player.story_log(), [GOES_ON] + paragraphs(second) + ["A new game begins."] + third)
        status = self.player.run(LIVE_REGIONS)[1][2]
        self.assertEqual([passage for passage in paragraphs(first + second) if passage[:30] in status], [])

    # ---- a new release ----------------------------------------------------------------

    @lasting(4)
    def test_a_new_release_between_shows_the_old_story_and_begins_a_new_game(self):
        # The old release's worker answers the first reload, and the story
        # goes on in the old release while the new one is kept; the next
        # reload is the new release, which shows the old story as it stood
        # and begins a game of its own below it. So too when the new
        # release's game comes under the old one's name (its release not
        # written again), which only the game itself can tell.
        for name, named_anew in [("the game named anew", True), ("the game under the old name", False)]:
            with self.subTest(name):
                site = ServedSite(self.player)
                try:
                    self.play_through_a_new_release(site, named_anew)
                finally:
                    self.player.forget(site.origin)
                    site.stop()

    def play_through_a_new_release(self, site, named_anew):
        build_release(self.player, site.folder, OLD)
        self.open_page([SECRET_417], origin=site.origin)
        self.assertTrue(self.player.run_async(CONTROLLED))
        self.play([("line", "500")])
        self.wait_for_reads(2)
        # The new release's game is held at the host until the page loaded
        # again is the old release's, whole: the new worker, which keeps
        # the new release first, cannot take over while the page loads.
        version = publish_a_new_release(self.player, site.folder, named_anew)
        game = site.host.hold("/" + site_file(site.folder, "kestrawn", ".wasm"))
        first = self.reload([SECRET_420])
        self.assertEqual(self.player.title(), "Kestrawn")
        game.set()
        self.play([("line", "416")])
        self.wait_for_reads(2)
        self.player.wait_for("the new release kept", lambda: version in self.player.run_async(RELEASES_KEPT))
        old = first + self.player.game(0)[0]
        pieces = to_the_prompt(SECRET_417, ["500\n", "416\n"])
        self.assertEqual(b"".join(old).decode(), "".join(text for text, typed in pieces if not typed),
                         "the story did not go on in the old release")
        self.reload([SECRET_420])
        self.assertEqual(self.player.title(), "Kestrawm", "the reload is not the new release")
        assert_runs_one_release(self, self.player, NEW)
        opening = new_release(terminal_text(to_the_prompt(SECRET_420, [])))
        writes = self.player.game(0)[0]
        self.assertEqual(b"".join(writes).decode(), opening, "the new release did not begin a game of its own")
        self.assertEqual(self.save_story(), terminal_text(pieces) + RULE + opening,
                         "the old story is not shown as it stood, above the new game")
        self.assertEqual(self.player.story_log(), ["A new game begins."] + paragraphs(writes))
        self.play_to_the_end(["420"])
        output, _ = native_run(SECRET_420, b"420\n")
        self.assertEqual(b"".join(self.player.game(0)[0]).decode(), new_release(output.decode()))
        self.assertEqual(self.record()["ends"], [0])

    def test_a_story_kept_by_the_release_before_is_shown_as_it_was_above_a_new_game(self):
        # The release before this one kept the story in a form of its own,
        # mid-game, with a line half typed: it is shown as it stood, that
        # line too, and this release's game begins below it.
        self.player.as_phone()
        old = to_the_prompt(SECRET_417, ["500\n"])
        entries = [{"kind": "typed", "text": text} if typed else {"kind": "told", "stream": 1, "text": text}
                   for text, typed in old]
        story = {"release": "an older release", "entries": entries,
                 "game": {"random": [1, 2, 3, 4], "input": ["500\n"], "writes": 20},
                 "status": "", "line": "41", "view": "reading"}
        self.open_page([SECRET_417])
        self.reload([SECRET_420], KEPT_BY_THE_RELEASE_BEFORE % json.dumps(story))
        opening = terminal_text(to_the_prompt(SECRET_420, []))
        self.assertEqual(b"".join(self.player.game(0)[0]).decode(), opening, "no new game began")
        self.assertEqual(self.save_story(), terminal_text(old) + "41" + RULE + opening,
                         "the story the release before kept is not shown as it stood, above the new game")
        self.assertEqual(self.player.story_log(), ["A new game begins."] + paragraphs(self.player.game(0)[0]))
        self.assert_nothing_alarming()

    # ---- a release while a page is open --------------------------------------------------
    # Each page runs its own release's modules only, whatever the worker or
    # the host holds by then: its terminal, fetched when the player first
    # asks for it, is its own release's, kept whole by the worker; or, where
    # it was never kept and is gone from the host, not shown, and the page
    # says so in a player's words, while it offers a reload, which opens the
    # new release.

    def on_a_site_of_its_own(self, play):
        site = ServedSite(self.player)
        try:
            build_release(self.player, site.folder, OLD)
            play(site)
        finally:
            self.player.forget(site.origin)
            site.stop()

    def begun_on_a_phone(self, site, visits=1):
        """On a phone, the page of `site` visited (`visits` times, the
        first of them kept by its worker), and a guess made in the last."""
        self.player.as_phone()
        self.open_page([SECRET_417], origin=site.origin)
        self.assertTrue(self.player.run_async(CONTROLLED))
        for _ in range(visits - 1):
            self.open_page([SECRET_417], origin=site.origin)
        self.play([("line", "500")])
        self.wait_for_reads(2)

    def assert_the_terminal(self, release):
        """Once the player has asked for the terminal: the page runs its own
        release's modules, and shows the terminal."""
        self.player.wait_for("the terminal, or why it cannot be shown", lambda: self.player.switch_enabled() and (
            self.view() == "terminal" or self.player.run(RELOAD_OFFERED)))
        assert_runs_one_release(self, self.player, release)
        self.assertEqual((self.view(), self.player.run(FOOTER)[0]), ("terminal", WAITING),
                         "the page does not show its own release's terminal")
        self.assertTrue(self.player.run("return document.querySelector('#terminal .xterm-screen') !== null"))

    def assert_why(self, release):
        """Once the player has asked for a terminal that cannot be had: the
        page runs its own release's modules, says why in a player's words,
        offers a reload, and keeps saying so after the next guess; and the
        reading view is still the view to open with."""
        self.player.wait_for("why the terminal cannot be shown", lambda: self.player.switch_enabled() and
                             self.player.run(RELOAD_OFFERED))
        assert_runs_one_release(self, self.player, release)
        said = self.player.run(FOOTER)[0]
        for word in ("http", "://", ".js", "module", "fetch", "Error"):
            self.assertNotIn(word, said, "the page says why in a developer's words")
        self.assertTrue(said.startswith(CANNOT_SHOW), said)
        self.assertTrue(self.player.run(RELOAD_OFFERED), "the page says it cannot show the terminal, and offers "
                                                         "no reload")
        self.assertEqual(self.view(), "reading")
        self.screenshot("terminal-cannot-be-had")
        reads = self.record()["reads"]
        self.play([("line", "416")])
        self.wait_for_reads(reads + 1)
        self.assertEqual(self.player.run(FOOTER)[0], said, "the page stops saying why while it offers a reload")
        self.assertTrue(self.player.run(RELOAD_OFFERED))
        self.assertNotEqual(self.player.run("return localStorage.getItem('kestrawn-view')"), "terminal",
                            "the view that could not be shown is kept as the view chosen")

    def press_terminal_view(self):
        self.player.wait_for("the view shown", self.player.switch_enabled)
        self.player.click("#switch-view")

    def press_reload_offered(self):
        """Presses the reload that the page offers, and waits for the page
        opened again, which begins a game of its own, read from its top."""
        self.prepare([SECRET_420])
        self.leave()
        self.player.click("#reload")
        self.player.wait_for("the page opened again", lambda: self.player.run(
            "return window.kestrawn_left_behind !== true && document.readyState === 'complete'"))
        self.player.opening = True
        self.wait_for_reads(1)

    def reload_offered(self):
        """The reload that the page offers: the new release, whole."""
        self.press_reload_offered()
        self.assertEqual(self.player.title(), "Kestrawm", "the reload offered is not the new release")
        assert_runs_one_release(self, self.player, NEW)

    def test_a_tab_left_open_across_a_release_shows_its_own_terminal(self):
        # On a phone, whose terminal was never shown: visited, visited again,
        # a guess; the site is replaced by a new release, and the player,
        # with no new visit, asks for the terminal, which the host no longer
        # has; and a browser's reload then opens a release whole.
        def play(site):
            self.begun_on_a_phone(site, visits=2)
            publish_a_new_release(self.player, site.folder)
            self.press_terminal_view()
            self.assert_the_terminal(OLD)
            self.reload([SECRET_420])
            self.player.switch_view()
            self.assertEqual(self.player.run(FOOTER)[0], WAITING, "a reload shows an error")
        self.on_a_site_of_its_own(play)

    def test_a_new_release_taking_over_a_begun_page_leaves_it_its_own_terminal(self):
        # The browser finds the new release while the player plays on a
        # phone (as when the site is opened in another tab); its worker takes
        # the page over, which stays as it is.
        def play(site):
            self.begun_on_a_phone(site)
            version = publish_a_new_release(self.player, site.folder)
            self.player.run(TAKEN_OVER)
            self.player.run_async(UPDATE)
            self.player.wait_for("the new worker taking the page over",
                                 lambda: self.player.run("return window.kestrawn_taken_over"))
            self.player.wait_for("the new release kept", lambda: version in self.player.run_async(RELEASES_KEPT))
            self.assertEqual(self.player.title(), "Kestrawn")
            self.press_terminal_view()
            self.assert_the_terminal(OLD)
        self.on_a_site_of_its_own(play)

    def test_a_release_arriving_while_a_page_fetches_its_terminal_mixes_nothing(self):
        # The player asks for the terminal on a phone, and the site is
        # replaced by a new release while it is on its way (held at the
        # host, were it asked of the host).
        def play(site):
            self.begun_on_a_phone(site)
            terminal = site.host.hold("/" + site_file(site.folder, "terminal_view", ".js"))
            try:
                self.press_terminal_view()
                publish_a_new_release(self.player, site.folder)
            finally:
                terminal.set()
            self.assert_the_terminal(OLD)
        self.on_a_site_of_its_own(play)

    def first_visit_taken_over_by_a_new_release(self, site, *scripts):
        """A phone's first visit, whose worker the host holds until the site
        is replaced: the new release's worker takes the old page over."""
        self.player.as_phone()
        worker = site.host.hold("/service_worker.js")
        try:
            self.open_page([SECRET_417], *scripts, origin=site.origin)
            publish_a_new_release(self.player, site.folder)
        finally:
            worker.set()
        self.assertTrue(self.player.run_async(CONTROLLED))

    def test_a_first_visit_whose_worker_comes_after_a_new_release_says_why_it_has_no_terminal(self):
        # The page of a phone's first visit is the old release, and its
        # worker, held at the host until the site is replaced, the new one's,
        # which takes the page over: the old terminal was never kept, and is
        # gone from the host.
        def play(site):
            self.first_visit_taken_over_by_a_new_release(site)
            self.play([("line", "500")])
            self.wait_for_reads(2)
            self.press_terminal_view()
            self.assert_why(OLD)
            self.reload_offered()
        self.on_a_site_of_its_own(play)

    @lasting(3)
    def test_a_reload_offered_gives_up_on_a_release_still_being_kept_and_says_so(self):
        # As above, the old terminal cannot be had; and the release after
        # it, which the reload would open, cannot be kept while the host
        # holds its terminal (a file that no release before has): the reload
        # waits for it no longer than its bound, says so and is offered
        # again, which opens that release once the host lets it go.
        def play(site):
            self.first_visit_taken_over_by_a_new_release(site, SHORTER_BOUND)
            self.press_terminal_view()
            self.player.wait_for("the reload offered", lambda: self.player.run(RELOAD_OFFERED))
            later = build_release(self.player, site.folder, "later")
            terminal = site.host.hold("/" + site_file(site.folder, "terminal_view", ".js"))
            try:
                self.player.click("#reload")
                self.player.wait_for("the reload given up", lambda: self.player.run(FOOTER)[0].startswith(
                    GAVE_UP), patience=PATIENCE + 30)
                self.assertTrue(self.player.run("return !document.getElementById('reload').disabled"),
                                "the reload given up is not offered again")
                assert_runs_one_release(self, self.player, OLD)
            finally:
                terminal.set()
            self.player.wait_for("the release after kept", lambda: later in self.player.run_async(RELEASES_KEPT))
            self.press_reload_offered()
            assert_runs_one_release(self, self.player, "later")
        self.on_a_site_of_its_own(play)

    # ---- storage that keeps nothing, or not this page's --------------------------------

    def test_storage_turned_off_plays_a_new_game_as_today(self):
        self.open_page([SECRET_417], STORAGE_OFF)
        self.play([("line", "500")])
        self.wait_for_reads(2)
        self.reload([SECRET_420], STORAGE_OFF)
        self.assert_a_new_game_as_today(SECRET_420)
        self.play_to_the_end(["420"])
        self.assert_same_as_native(SECRET_420, b"420\n")
        self.assertEqual(self.record()["errors"], [], "the page failed")

    def test_storage_holding_what_the_page_did_not_write_plays_a_new_game_as_today(self):
        for name, make in MADE_OVER.items():
            with self.subTest(name):
                self.open_page([SECRET_417])
                self.player.run("sessionStorage.clear();")
                self.play([("line", "500")])
                self.wait_for_reads(2)
                self.reload([SECRET_420], MAKE_STORAGE_OVER % make)
                self.assert_a_new_game_as_today(SECRET_420)
                self.play_to_the_end(["420"])
                self.assert_same_as_native(SECRET_420, b"420\n")
                if name.startswith("another copy's"):
                    self.assertIn("kestrawn-story /elsewhere/", self.player.run("return Object.keys(sessionStorage)"),
                                  "the page took another copy's story away")

    def test_a_story_larger_than_the_storage_allows_plays_on_and_returns_to_a_new_game(self):
        # Another site on the origin has filled the tab's storage but for a
        # quarter of a mebibyte: a story returns while it fits; a paste of a
        # mebibyte plays on to its ending, and is not returned to.
        try:
            self.open_page([SECRET_417], STORAGE_NEARLY_FULL)
            self.play([("line", "500")])
            self.wait_for_reads(2)
            first = self.reload([SECRET_420], STORAGE_NEARLY_FULL)
            self.assertEqual(self.player.story_log(), [GOES_ON])
            paste = "x" * (1 << 20)
            self.play([("paste", paste + "\n")])
            self.wait_for_end()
            self.assert_same_as_native(SECRET_417, b"500\n" + paste.encode() + b"\n", before=first)
            self.reload([SECRET_415], STORAGE_NEARLY_FULL)
            self.assert_a_new_game_as_today(SECRET_415)
            self.assertTrue(self.player.run("return sessionStorage.getItem('elsewhere-story') !== null"),
                            "the page took another site's story away")
        finally:
            self.player.run("sessionStorage.clear();")
