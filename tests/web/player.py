"""A player's device, in whichever engine the run plays: the acts the page's
cases are written in (open the page at a width and a scheme, type, press a
key, paste, tap, read the view and the field, go offline), with one body
per engine (chromium_player.py, firefox_player.py, webkit_player.py). A case
says what the player does; the body says how its engine's driver does it,
and deals with that driver's quirks, so that no case knows which engine
plays it.

An act that an engine's driver cannot express raises `Inexpressible` with
the reason, which skips the case (or the subTest) that asks for it in that
engine; the runner names each such case with the reason.

After every act of the player's (a load, a key, a tap, a switch of views, a
reload, a resize, ...) and every wait for the game (a read, an ending), the
driver checks that what the player acts on next is wholly inside the visual
viewport (NEXT_IN_SIGHT): the answer field while a game is played, Play
again and the status after an ending. No case says so itself.
"""

import base64
import json
import os
import time
import unittest

from page_texts import PHONE_AGENT, RECORDER

# A page that never gets there fails after this long, rather than hang.
PATIENCE = 60


class Inexpressible(unittest.SkipTest):
    """An act that this engine's driver has no way to perform: the case, or
    the subTest, that asks for it is skipped, with the reason."""


class Timeout(AssertionError):
    """A wait for something the page never did."""


class PageFailed(AssertionError):
    """A script of the page's own that threw, and that nothing caught."""


# What the player acts on next, and whether it is wholly inside the visual
# viewport: after an ending, Play again and the status (the way on); else the
# answer field; and, where the page offers a reload (a file of its release it
# cannot have), the status that says why and the reload; and every control
# whole in it or wholly out of it (`cut` names those cut at its edge). A game's opening
# that the player has not yet acted in (`opening`) is read from its top:
# there, the game's first line in sight will do, where the field is still
# below it. Null on a page that is not
# the game's (a licence, a browser's error page).
NEXT_IN_SIGHT = """
const opening = arguments[0];
const [again, status, field] = ['again', 'status', 'answer'].map(id => document.getElementById(id));
if (!again || !field || !document.documentElement.dataset.view) {
    return null;
}
const view = window.visualViewport;
const sight = view ? [view.offsetLeft, view.offsetTop, view.offsetLeft + view.width, view.offsetTop + view.height]
                   : [0, 0, innerWidth, innerHeight];
const box = element => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return [left, top, right, bottom].map(Math.round);
};
// (Rounded: an engine may place a box a fraction of a pixel off.)
const inside = ([left, top, right, bottom]) => right > left && bottom > top && left >= Math.floor(sight[0]) &&
    top >= Math.floor(sight[1]) && right <= Math.ceil(sight[2]) && bottom <= Math.ceil(sight[3]);
// A page that says it cannot go on as it is offers a reload: the player
// must see both. (One that has failed takes no more typing: its field is
// gone, and the reload is the only way on.)
const reload = document.getElementById('reload');
const offers_reload = reload && !reload.hidden;
const next = !again.hidden ? { again, status }
    : offers_reload && field.getClientRects().length === 0 ? {} : { field };
if (offers_reload) {
    Object.assign(next, { status, reload });
}
const boxes = Object.fromEntries(Object.entries(next).map(([name, element]) => [name, box(element)]));
let seen = Object.values(boxes).every(inside);
if (!seen && opening && again.hidden && document.documentElement.dataset.view === 'reading') {
    const first = Array.from(document.querySelectorAll('#reading .rule')).at(-1) ??
        document.querySelector('#reading p');
    boxes.opening = first ? box(first) : null;
    seen = first !== null && inside(boxes.opening);
}
// Every control on the page is whole on the screen, or wholly off it: none
// is cut at the screen's edge, to be tapped half seen.
const drawn = element => {
    for (let at = element; at; at = at.parentElement) {
        if (getComputedStyle(at).opacity === '0') {
            return false;
        }
    }
    return true;
};
const cut = Array.from(document.querySelectorAll('input, button, a, [tabindex="0"]'))
    .filter(element => element.getClientRects().length > 0 && drawn(element))
    .map(element => [element.id || element.textContent.trim(), box(element)])
    .filter(([, [left, top, right, bottom]]) => !inside([left, top, right, bottom]) &&
        right > Math.ceil(sight[0]) && left < Math.floor(sight[2]) && bottom > Math.ceil(sight[1]) &&
        top < Math.floor(sight[3]));
seen = seen && cut.length === 0;
return { seen, boxes, cut, sight: sight.map(Math.round), view: document.documentElement.dataset.view };
"""

# The acts after which the next control must be in sight, and those of them
# that begin a page (a load: the page's own opening, not yet acted in) or
# load it again.
ACTS = ("open", "load", "reload", "back", "forward", "screen", "keys", "control", "shift_tab", "paste", "tap",
        "click", "insert_text", "compose", "raw_key", "switch_view", "type_line", "start_the_next_game",
        "wait_for_reads", "wait_for_end")
LOADS = ("open", "load")
RETURNS = ("reload", "back", "forward")
WAITS = ("screen", "wait_for_reads", "wait_for_end")


def checked_act(name, act):
    """`act`, followed by the check that the next control is in sight, when
    it is the outermost act (an act may be made of others)."""

    def checked(self, *arguments, **keywords):
        self.acts_under_way = getattr(self, "acts_under_way", 0) + 1
        try:
            outermost = self.acts_under_way == 1
            if outermost and name not in LOADS + RETURNS + WAITS:
                ending = self.checking and self.run(
                    "return document.getElementById('again')?.hidden === false")
            result = act(self, *arguments, **keywords)
        finally:
            self.acts_under_way -= 1
        if outermost:
            if name in LOADS:
                self.checking = True
                self.opening = True
            elif name in RETURNS:
                # What a page loaded again shows is the story as it stood; an
                # opening merely looked at is a fresh one again.
                self.opening = self.opening or self.run(
                    "return document.getElementById('answer')?.value === ''") is True
            elif name not in WAITS:
                # An act after an ending begins the next game, read from its top.
                self.opening = bool(ending)
            self.assert_next_in_sight(name)
        return result

    checked.checked_act = True
    checked.__name__ = name
    checked.__doc__ = act.__doc__
    return checked


class Player:
    """One browser, started afresh for a run of cases and quit after them.

    `engine` is the engine's name; `version` the browser's, as it says it.
    `cannot` maps each act this body cannot perform to the reason."""

    engine = None
    cannot = {}
    # Whether the page on the screen is one the case has opened, whose next
    # control the driver checks (not one an earlier case left); and whether
    # it shows a game's opening that the player has not acted in yet.
    checking = False
    opening = True

    def __init_subclass__(cls, **keywords):
        super().__init_subclass__(**keywords)
        for name in ACTS:
            act = getattr(cls, name)
            if not getattr(act, "checked_act", False) or name in vars(cls):
                setattr(cls, name, checked_act(name, act))

    def assert_next_in_sight(self, act):
        """What the player acts on next is wholly inside the visual viewport,
        once the page has put it there (the page answers an act a frame or
        a game's write later)."""
        if not self.checking:
            return
        seen = None

        def in_sight():
            nonlocal seen
            seen = self.run(NEXT_IN_SIGHT, self.opening)
            return seen is None or seen["seen"]

        try:
            self.wait_for("the next control in sight", in_sight)
        except Timeout:
            raise AssertionError(f"after {act}(), what the player acts on next is not in sight: {seen}") from None

    # ---- what the body gives: the device ------------------------------------

    def quit(self):
        raise NotImplementedError

    def screen(self, width, height, phone):
        """The window's size in CSS pixels; a phone's also touches, and says
        it is a phone in its user agent (PHONE_AGENT or the engine's own)."""
        raise NotImplementedError

    def scheme(self, scheme):
        """The system's colour scheme: "light" or "dark"."""
        raise NotImplementedError

    def forced_colours(self, active):
        """Windows' high contrast, on or off."""
        raise Inexpressible("the engine has no forced colours to turn on")

    def text_size(self, pixels):
        """The browser's own text size (16 px unless the player sets it)."""
        raise Inexpressible("the driver cannot set the browser's text size")

    def before_each_page(self, source):
        """Runs `source` (a script) in every page from the next one on,
        before the page's own scripts."""
        raise NotImplementedError

    def prepare_site(self, folder):
        """Readies a copy of a site for this body before it is served (a body
        that has no other way to run a script before the page's may add one
        to it). Nothing, for most."""

    # ---- what the body gives: the page ---------------------------------------

    def open(self, url):
        """Opens `url` in the tab, as the address bar does, and waits for it
        to load."""
        raise NotImplementedError

    def reload(self):
        """The browser's reload, and the wait for the page to load."""
        raise NotImplementedError

    def back(self):
        """The browser's Back, and the wait for the page it shows."""
        raise NotImplementedError

    def forward(self):
        """The browser's Forward, and the wait for the page it shows."""
        raise NotImplementedError

    def run(self, script, *arguments):
        """The result of `script`, the body of a function of `arguments`, in
        the page."""
        raise NotImplementedError

    def run_async(self, script, *arguments):
        """As run(), for a script that calls its last argument with its
        result."""
        raise NotImplementedError

    def title(self):
        return self.run("return document.title")

    def screenshot(self, path):
        raise NotImplementedError

    # ---- what the body gives: the player's acts -------------------------------

    def keys(self, text):
        """Types `text` on a keyboard, into whatever has the focus: "\\n" is
        Enter, "\\t" Tab, "\\b" Backspace, and KEY_LEFT, ... the arrows."""
        raise NotImplementedError

    def control(self, letter):
        """Ctrl with a letter."""
        raise NotImplementedError

    def shift_tab(self):
        """Shift+Tab: the focus back to what comes before in the tab order."""
        raise NotImplementedError

    def paste(self, text):
        """The clipboard's `text` pasted into the focused field."""
        raise NotImplementedError

    def tap(self, selector):
        """A finger's tap (a click, for a desktop) in the middle of what
        `selector` finds, of as much of it as is on the screen."""
        raise NotImplementedError

    def click(self, selector):
        """The mouse's click on what `selector` finds."""
        raise NotImplementedError

    def insert_text(self, text):
        """Text as an on-screen keyboard or an input method commits it."""
        raise Inexpressible("the driver cannot commit text as an input method does")

    def compose(self, text):
        """An input method's composition, not yet committed."""
        raise Inexpressible("the driver has no input method's composition")

    def raw_key(self, key, code, key_code, text=None):
        """A key as the browser gets it from the system, with its keyCode
        (229 while an input method composes)."""
        raise Inexpressible("the driver cannot give a key its own keyCode")

    # ---- what the body gives: the network and the browser's storage ------------

    def offline(self, gone):
        """The network gone (or back): nothing reaches any host, and the
        browser's HTTP cache is emptied, as one visit's lifetimes run out."""
        raise NotImplementedError

    def forget(self, origin):
        """Forgets everything the browser keeps for `origin`: its HTTP cache,
        its service worker and caches, its storage."""
        raise NotImplementedError

    def storage_quota(self, origin, size):
        """Limits what `origin` may keep in the browser (its caches, its
        storage) to `size` bytes, or, with None, lifts the limit."""
        raise Inexpressible("the driver cannot limit a site's storage")

    # Whether the browser keeps an HTTP cache, as a player's does (a
    # browser driven in a private session may keep none).
    keeps_http_cache = True

    def downloads(self):
        """The folder where a download lands."""
        raise NotImplementedError

    def download_finished(self, path):
        """Whether the download that lands at `path` is whole."""
        return os.path.exists(path) and os.path.getsize(path) > 0

    def requested(self):
        """Every URL that the browser has asked for, of any host, since the
        last call (the page's, its worker's and the browser's own)."""
        raise Inexpressible("the driver does not log the browser's requests")

    def installability(self):
        """The browser's own reasons not to install the page as an app, and
        its manifest's errors."""
        raise Inexpressible("the driver does not say whether the browser would install the page")

    def accessible_name(self, selector):
        """The name that the browser gives a screen reader for an element."""
        raise Inexpressible("the driver has no way to the accessibility tree")

    # ---- shared by every body ---------------------------------------------------

    def wait_for(self, what, condition, patience=PATIENCE):
        """Waits until `condition()` holds, or fails after `patience` s; or
        at once, with the error, once a script of the page's own has thrown
        and nothing caught it: whatever the case waits for, such a page
        will most likely never do it."""
        deadline = time.monotonic() + patience
        while True:
            try:
                if condition():
                    return
            except PageFailed:
                raise
            except Exception as error:  # a page that is going away answers nothing
                if time.monotonic() > deadline:
                    raise Timeout(f"waited in vain for {what}: {error}") from error
            self.fail_if_the_page_failed(what)
            if time.monotonic() > deadline:
                raise Timeout(f"waited in vain for {what}")
            time.sleep(0.02)

    def fail_if_the_page_failed(self, what):
        """Raises PageFailed if the page on the screen has had an error that
        it did not catch."""
        try:
            errors = self.run("return window.kestrawn_record ? window.kestrawn_record.errors : []")
        except Exception:  # a page that is going away answers nothing; the next poll asks again
            return
        if errors:
            raise PageFailed(f"while waiting for {what}, the page's scripts failed: {errors}")

    def load(self, origin, values, keep_choice=False, path="/"):
        """Opens the page afresh, its generator fixed to `values` (a list of
        values, "fail" for a generator that throws, None for the real one),
        and waits for the game's first read. The view chosen on an earlier
        visit is forgotten, unless `keep_choice`."""
        self.before_each_page(RECORDER % (json.dumps(values), json.dumps(not keep_choice)))
        self.open(origin + path)
        if values != "fail":
            self.wait_for_reads(1)

    def record(self):
        return self.run("return window.kestrawn_record")

    def page_working(self, record):
        """The record, unless the page's scripts have failed: then a wait
        for the game is over at once, with what failed."""
        if record["errors"]:
            raise PageFailed(f"the page's scripts failed: {record['errors']}")
        return record

    def wait_for_reads(self, count):
        self.wait_for(f"the game's read number {count}",
                      lambda: self.page_working(self.record())["reads"] >= count)

    def wait_for_end(self, games=1):
        self.wait_for(f"the end of game {games}", lambda: len(self.page_working(self.record())["ends"]) >= games)

    def game(self, number=0):
        """Game `number`'s writes: those to standard output, and those to
        standard error."""
        game = self.record()["games"][number]
        return ([base64.b64decode(write) for write in game["out"]],
                [base64.b64decode(write) for write in game["err"]])

    def view(self):
        return self.run("return document.documentElement.dataset.view")

    def focused(self):
        return self.run("return document.activeElement.id")

    def field(self):
        """The answer field's text, and where its caret is."""
        return self.run("const field = document.getElementById('answer');"
                        "return [field.value, field.selectionStart, field.selectionEnd];")

    def middle_of(self, selector):
        """Where a finger taps what `selector` finds: the middle of as much
        of it as is on the screen, scrolled into it if it is below."""
        return self.run(
            "const target = document.querySelector(arguments[0]);"
            "if (target.getBoundingClientRect().bottom > innerHeight) target.scrollIntoView({ block: 'end' });"
            "const box = target.getBoundingClientRect();"
            "const top = Math.max(box.top, 0), bottom = Math.min(box.bottom, innerHeight);"
            "return [box.left + box.width / 2, (top + bottom) / 2];", selector)

    def blur(self):
        self.run("document.activeElement.blur()")

    def reading_lines(self):
        return self.run("return Array.from(document.querySelectorAll('#reading p'),"
                        " p => [p.textContent, p.className])")

    def terminal_rows(self):
        """The terminal's rows on the screen, as they read."""
        return self.run("return Array.from(document.querySelectorAll('.xterm-rows > div'),"
                        " row => row.textContent.replaceAll('\u00a0', ' ').trimEnd())")

    def terminal_columns(self):
        """How many columns the terminal has: its screen's width over a
        cell's, as the terminal measures its font (a run of one letter)."""
        return self.run("const screen = document.querySelector('.xterm-screen').getBoundingClientRect().width;"
                        "const measure = document.querySelector('.xterm-char-measure-element');"
                        "return Math.round(screen / (measure.getBoundingClientRect().width"
                        " / measure.textContent.length));")

    def story_log(self):
        """The passages in the screen reader's live region."""
        return self.run("return Array.from(document.querySelectorAll('#story p'), p => p.textContent)")

    def switch_enabled(self):
        return self.run("return !document.getElementById('switch-view').disabled")

    def switch_view(self):
        """Switches to the other view with its control, and waits until it
        is shown (the terminal fetched, the first time)."""
        # The control is disabled while a view opens (the first terminal, on
        # a wide screen, may still be opening at the game's first read).
        self.wait_for("the view shown", self.switch_enabled)
        before = self.view()
        self.click("#switch-view")
        self.wait_for("the other view", lambda: self.view() != before and self.switch_enabled())

    def type_line(self, line):
        """A line typed into the answer field, and Enter."""
        self.keys(line + "\n")

    def play(self, steps):
        """Plays the steps; before each line that ends with Enter, waits until
        the game has asked for it, as a player waits for the prompt."""
        reads = self.record()["reads"]
        for kind, argument in steps:
            if kind == "line":
                self.wait_for_reads(reads)
                self.type_line(argument)
                reads += 1
            elif kind == "keys":
                self.keys(argument)
            elif kind == "control":
                self.control(argument)
            elif kind == "paste":
                self.paste(argument)
            elif kind == "insert":
                self.insert_text(argument)
            else:
                raise ValueError(f"no step {kind}")

    def start_the_next_game(self):
        """Enter after an ending, then the wait for the next game's first read."""
        reads = self.record()["reads"]
        self.keys("\n")
        self.wait_for_reads(reads + 1)

    def as_desktop(self):
        self.screen(1000, 800, phone=False)

    def as_phone(self, width=360, height=740):
        self.screen(width, height, phone=True)


# Keys that are no text, for keys().
KEY_LEFT = "\ue012"
KEY_UP = "\ue013"
KEY_RIGHT = "\ue014"
KEY_DOWN = "\ue015"
KEY_PAGE_UP = "\ue00e"
KEY_END = "\ue010"
KEY_HOME = "\ue011"

__all__ = ["Player", "Inexpressible", "Timeout", "PATIENCE", "PHONE_AGENT", "KEY_LEFT", "KEY_UP", "KEY_RIGHT",
           "KEY_DOWN", "KEY_PAGE_UP", "KEY_END", "KEY_HOME"]
