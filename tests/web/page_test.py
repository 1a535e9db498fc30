"""The page in a real browser: headless Chromium plays the site as a player
would (typing, editing, pasting, playing again; on a wide screen's terminal
and a phone's reading view, with the keys of every kind of keyboard) and
every game's output must be the native game's, byte for byte and write for
write, for the same input and the same secret.

    page_test.py --site DIR --native-game PROGRAM --getrandom-rig RIG
                 [--screenshots DIR] [unittest arguments]

The site is served from 127.0.0.1 on a free port for the run. The secret is
fixed as the getrandom rig fixes the native game's: crypto.getRandomValues is
replaced, before the page's own scripts run, by one that fills each array it
is given with the four little-endian bytes of a value, over and over (the
n-th call takes the n-th of the values given, the last one repeating). The
native game's writes are counted by strace, with its standard output a file,
so that no write is ever split by a full pipe.

Needs Debian's chromium, chromium-driver, python3-selenium and strace. Every
wait is for something the page does, bounded only so that a page that never
does it fails rather than hangs.
"""

import argparse
import base64
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.support.ui import WebDriverWait

options = None  # the command line's --site, --native-game, ...

# A page that never gets there fails after this long, rather than hang.
PATIENCE = 60

# Values for the fake generator, and the secrets they make (415 + value % 10).
SECRET_417 = 1002
SECRET_420 = 1005
SECRET_415 = 1000

# What the injected script keeps of each run: every write, by stream, as
# base64; how many reads the game has begun; each game's exit status; every
# breach of the page's Content-Security-Policy.
RECORDER = r"""
(() => {
    const values = %s;
    const record = window.kestrawn_record = { games: [], reads: 0, ends: [], violations: [] };
    if (values === 'fail') {
        Crypto.prototype.getRandomValues = function () {
            throw new DOMException('no entropy here', 'OperationError');
        };
    } else if (values) {
        let call = 0;
        Crypto.prototype.getRandomValues = function (array) {
            const value = values[Math.min(call, values.length - 1)];
            call += 1;
            const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
            for (let at = 0; at < bytes.length; at++) {
                bytes[at] = (value >>> (8 * (at %% 4))) & 255;
            }
            return array;
        };
    }
    const base64 = bytes => btoa(Array.from(bytes, byte => String.fromCharCode(byte)).join(''));
    document.addEventListener('kestrawn-start', () => record.games.push({ out: [], err: [] }));
    document.addEventListener('kestrawn-output', event => {
        const game = record.games[record.games.length - 1];
        (event.detail.stream === 1 ? game.out : game.err).push(base64(event.detail.bytes));
    });
    document.addEventListener('kestrawn-read', () => { record.reads += 1; });
    document.addEventListener('kestrawn-end', event => record.ends.push(event.detail.status));
    document.addEventListener('securitypolicyviolation', event =>
        record.violations.push(event.effectiveDirective + ' ' + event.blockedURI));
})();
"""

# A phone's browser, as the page is told of it.
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/126.0.0.0 Mobile Safari/537.36")

# The prompt after which the game reads each guess.
PROMPT = "what number will you enter into the nuclear bomb defusal system?\n"

# A phone keyboard's keys, as Gboard and most others send them: for each
# key, keydown with keyCode 229, the field's value changed, then input; all
# of them in one task, as when the page is busy. "\b" is the keyboard's
# Backspace.
KEYBOARD_229 = """
const field = document.activeElement;
const key = type => field.dispatchEvent(new KeyboardEvent(type,
    { key: 'Unidentified', keyCode: 229, which: 229, bubbles: true, cancelable: true }));
for (const typed of arguments[0]) {
    key('keydown');
    if (typed === '\\b') {
        field.value = field.value.slice(0, -1);
        field.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true }));
    } else {
        field.value += typed;
        field.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: typed, bubbles: true }));
    }
    key('keyup');
}
"""

PASTE = """
const data = new DataTransfer();
data.setData('text/plain', arguments[0]);
document.activeElement.dispatchEvent(
    new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
"""


# Every text the page draws, with its colour and the grounds beneath it,
# nearest first: the page's own (the story's lines, the field's text, the
# status line, the buttons, the links) and the terminal's rows. Only what is
# on the screen counts (not the screen reader's hidden log, nor the field
# that the terminal view hides). What lies beneath an element is each of its
# ancestors and, painted before them, any earlier sibling of theirs that
# covers it (as the terminal's viewport lies under its rows); the canvas is
# white beneath all.
TEXTS_AND_GROUNDS = """
const texts = [];
for (const element of document.body.querySelectorAll('*')) {
    const text = element instanceof HTMLInputElement ? element.value
        : Array.from(element.childNodes, node => node.nodeType === Node.TEXT_NODE ? node.data : '').join('');
    if (!/\\S/.test(text) || element.closest('#story')
        || !element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) {
        continue;
    }
    const box = element.getBoundingClientRect();
    const covers = other => {
        const under = other.getBoundingClientRect();
        return under.left <= box.left && under.top <= box.top && under.right >= box.right
            && under.bottom >= box.bottom;
    };
    const grounds = [];
    for (let at = element; at; at = at.parentElement) {
        const beneath = [at];
        for (let before = at.previousElementSibling; before; before = before.previousElementSibling) {
            if (before.checkVisibility() && covers(before)) {
                beneath.push(before);
            }
        }
        for (const under of beneath) {
            grounds.push(getComputedStyle(under).backgroundColor);
        }
    }
    const name = element.tagName.toLowerCase() + (element.id ? '#' + element.id : '')
        + (element.className && typeof element.className === 'string' ? '.' + element.className : '');
    texts.push({ name, text: text.trim().slice(0, 40), colour: getComputedStyle(element).color, grounds });
}
return texts;
"""


def rgba(colour):
    """A computed colour (rgb() or rgba()) as red, green, blue and alpha."""
    parts = [float(part) for part in colour[colour.index("(") + 1:-1].replace("/", ",").replace(" ", ",").split(",")
             if part]
    return parts if len(parts) == 4 else parts + [1.0]


def over(top, bottom):
    """`top` painted over the opaque `bottom`."""
    alpha = top[3]
    return [top[c] * alpha + bottom[c] * (1 - alpha) for c in range(3)] + [1.0]


def luminance(colour):
    def linear(channel):
        channel /= 255
        return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4
    return 0.2126 * linear(colour[0]) + 0.7152 * linear(colour[1]) + 0.0722 * linear(colour[2])


def seen_colours(text):
    """A text's colour and its ground, as the eye gets them: every ground
    painted over the one beneath it, and the text over the whole."""
    ground = [255.0, 255.0, 255.0, 1.0]
    for layer in reversed(text["grounds"]):
        ground = over(rgba(layer), ground)
    return over(rgba(text["colour"]), ground), ground


def contrast(text):
    """The WCAG contrast ratio of a text against its ground."""
    lighter, darker = sorted(map(luminance, seen_colours(text)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class Site:
    """The site served on 127.0.0.1, remembering every request it was sent."""

    def __init__(self, root):
        self.requests = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def log_message(self, *args):
                pass

            def send_response(self, code, message=None):
                site.requests.append((self.path, code))
                super().send_response(code, message)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def start_browser(profile):
    chrome = webdriver.ChromeOptions()
    chrome.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
             "--window-size=1000,800", f"--user-data-dir={profile}"]
    # Chromium's sandbox cannot start as root.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        chrome.add_argument(flag)
    chrome.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    browser = webdriver.Chrome(service=service, options=chrome)
    browser.set_page_load_timeout(PATIENCE)
    browser.set_script_timeout(PATIENCE)
    return browser


def download_finished(folder, path):
    # Chromium first reserves the file's name with an empty file, writes into
    # a .crdownload beside it and renames that over the name at the end. So
    # the name alone says nothing: the story is never empty, and a download
    # still running leaves its partial file in the folder.
    partial = [name for name in os.listdir(folder) if name.endswith(".crdownload")]
    return not partial and os.path.exists(path) and os.path.getsize(path) > 0


def native_run(value, stdin):
    """The native game's standard output and its number of writes, for the
    secret `value` makes and the input bytes `stdin`."""
    with tempfile.TemporaryDirectory() as scratch:
        out_path = os.path.join(scratch, "out")
        trace_path = os.path.join(scratch, "trace")
        with open(out_path, "wb") as out:
            subprocess.run([options.getrandom_rig, "fill", str(value), "strace", "-qq", "-e", "trace=write",
                            "-o", trace_path, options.native_game], input=stdin, stdout=out, check=True)
        with open(out_path, "rb") as out:
            output = out.read()
        with open(trace_path, encoding="utf-8", errors="replace") as trace:
            writes = sum(1 for line in trace if line.startswith("write(1,"))
    return output, writes


def story_pieces(value, lines):
    """The story of the native game played with the secret `value` makes and
    these typed lines, each typed after the prompt that asks for it, as
    pieces (text, typed): what the game wrote, and each line as typed."""
    output, _ = native_run(value, "".join(lines).encode())
    told = output.decode().split(PROMPT)
    pieces = [(told[0], False)]
    for at, text in enumerate(told[1:]):
        pieces += [(PROMPT, False), (lines[at] if at < len(lines) else "", True), (text, False)]
    return pieces


def terminal_text(pieces):
    """The story as a terminal shows it: each typed line under its prompt."""
    return "".join(text for text, _ in pieces)


def flowed_lines(pieces):
    """The story's lines by the flowed rule: in what the game wrote, a line
    that ends in a space joins the next, and every other line feed ends a
    line; a typed line keeps its own, whatever it ends in."""
    return "".join(text if typed else text.replace(" \n", " ") for text, typed in pieces).split("\n")


def shown_in_a_terminal(line):
    """A typed line as a terminal shows it: a tab moves to the next stop."""
    shown = ""
    for character in line:
        shown += " " * (8 - len(shown) % 8) if character == "\t" else character
    return shown


def paragraphs(writes):
    """What the page's story log should hold for these writes: one paragraph
    per write, its lines trimmed and joined, blank writes left out."""
    result = []
    for write in writes:
        lines = [line.strip() for line in write.decode("utf-8").split("\n")]
        text = " ".join(line for line in lines if line)
        if text:
            result.append(text)
    return result


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = Site(options.site)
        cls.profile = tempfile.mkdtemp(prefix="kestrawn-chromium-")
        try:
            cls.browser = start_browser(cls.profile)
        except Exception:
            cls.site.stop()
            shutil.rmtree(cls.profile, ignore_errors=True)
            raise
        cls.injected = None
        cls.desktop_agent = cls.browser.execute_script("return navigator.userAgent")

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.site.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def tearDown(self):
        self.as_desktop()

    def as_desktop(self):
        """Makes the browser a desktop's again, as it started."""
        self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        self.browser.execute_cdp_cmd("Emulation.setUserAgentOverride", {"userAgent": self.desktop_agent})
        self.browser.execute_cdp_cmd("Page.setFontSizes", {"fontSizes": {"standard": 16}})
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def emulate(self, feature, value):
        """The system's preference `feature` (prefers-color-scheme,
        forced-colors) as `value`, and the page redrawn in it."""
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": feature, "value": value}]})
        self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    # ---- driving the page ------------------------------------------------

    def load(self, values, keep_choice=False):
        """Opens the page afresh, its generator fixed to `values` (a list of
        values, "fail" for a generator that throws, None for the real one),
        and waits for the game's first read. The view chosen on an earlier
        visit is forgotten, unless `keep_choice`."""
        if not keep_choice:
            self.browser.execute_cdp_cmd("Storage.clearDataForOrigin",
                                         {"origin": self.site.origin, "storageTypes": "local_storage"})
        if self.injected:
            self.browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": self.injected})
        source = RECORDER % json.dumps(values)
        self.injected = self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                                     {"source": source})["identifier"]
        self.browser.get(self.site.origin + "/")
        if values != "fail":
            self.wait_for_reads(1)
        self.textarea = self.browser.find_element(By.ID, "answer")

    def as_phone(self, width=360, height=740):
        """Makes the browser a phone's: its screen, touch and user agent."""
        self.browser.execute_cdp_cmd("Emulation.setUserAgentOverride", {"userAgent": PHONE_AGENT})
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        self.browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def tap(self, selector):
        """A finger's tap in the middle of what `selector` finds, of as much
        of it as is on the screen."""
        x, y = self.browser.execute_script(
            "const target = document.querySelector(arguments[0]);"
            "if (target.getBoundingClientRect().bottom > innerHeight) target.scrollIntoView({ block: 'end' });"
            "const box = target.getBoundingClientRect();"
            "const top = Math.max(box.top, 0), bottom = Math.min(box.bottom, innerHeight);"
            "return [box.left + box.width / 2, (top + bottom) / 2];", selector)
        point = [{"x": x, "y": y}]
        self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def press(self, key, code, key_code, text=None):
        """A key of a keyboard that the browser itself gets, as a phone's
        Enter or Backspace reaches it."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", down)
        self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                                                 "windowsVirtualKeyCode": key_code})

    def view(self):
        return self.browser.execute_script("return document.documentElement.dataset.view")

    def focused(self):
        return self.browser.execute_script("return document.activeElement.id")

    def reading_lines(self):
        return self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#reading p'), p => [p.textContent, p.className])")

    def terminal_rows(self):
        """The terminal's rows on the screen, as they read."""
        return self.browser.execute_script(
            "return Array.from(document.querySelectorAll('.xterm-rows > div'),"
            " row => row.textContent.replaceAll('\u00a0', ' ').trimEnd())")

    def switch_view(self):
        """Switches to the other view with its control, and waits until it
        is shown (the terminal fetched, the first time)."""
        before = self.view()
        switch = self.browser.find_element(By.ID, "switch-view")
        switch.click()
        WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
            lambda _: self.view() != before and switch.is_enabled(), "the other view")

    def record(self):
        return self.browser.execute_script("return window.kestrawn_record")

    def wait_for(self, what, condition):
        WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(lambda _: condition(self.record()), what)

    def wait_for_reads(self, count):
        self.wait_for(f"the game's read number {count}", lambda record: record["reads"] >= count)

    def wait_for_end(self, games=1):
        self.wait_for(f"the end of game {games}", lambda record: len(record["ends"]) >= games)

    def start_the_next_game(self):
        """Enter after an ending, then the wait for the next game's first read."""
        reads = self.record()["reads"]
        self.type(Keys.ENTER)
        self.wait_for_reads(reads + 1)

    def game(self, number=0):
        game = self.record()["games"][number]
        return [base64.b64decode(write) for write in game["out"]], [base64.b64decode(w) for w in game["err"]]

    def type(self, text):
        self.textarea.send_keys(text)

    def control(self, letter):
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys(letter).key_up(Keys.CONTROL).perform()

    def paste(self, text):
        self.browser.execute_script(PASTE, text)

    def insert_text(self, text):
        """Text as an on-screen keyboard or an input method gives it."""
        self.browser.execute_cdp_cmd("Input.insertText", {"text": text})

    def play(self, steps):
        """Plays the steps; before each line that ends with Enter, waits until
        the game has asked for it, as a player waits for the prompt."""
        reads = self.record()["reads"]
        for kind, argument in steps:
            if kind == "line":
                self.wait_for_reads(reads)
                self.type(argument + Keys.ENTER)
                reads += 1
            elif kind == "keys":
                self.type(argument)
            elif kind == "control":
                self.control(argument)
            elif kind == "paste":
                self.paste(argument)
            elif kind == "insert":
                self.insert_text(argument)

    def assert_same_as_native(self, value, stdin, game=0):
        writes, errors = self.game(game)
        output, count = native_run(value, stdin)
        self.assertEqual(b"".join(writes), output, "the page's standard output is not the native game's")
        self.assertEqual(len(writes), count, "the page received its output in another number of writes")
        self.assertEqual(errors, [], "the page's game wrote to standard error")
        self.assertEqual(self.record()["ends"][game], 0)
        return writes

    # ---- the cases -------------------------------------------------------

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
             [("keys", "\u2665\u00e9" + Keys.BACKSPACE + Keys.BACKSPACE + "41"), ("line", "7")], b"417\n"),
            ("Backspace over a letter with a combining accent",
             [("keys", "4e\u0301" + Keys.BACKSPACE + "1"), ("line", "7")], b"417\n"),
            ("Backspace over a character beyond 16 bits",
             [("keys", "41"), ("insert", "\U0001f642"), ("keys", Keys.BACKSPACE), ("line", "7")], b"417\n"),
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
                if name == "the whole game to the happy ending" and options.screenshots:
                    self.browser.save_screenshot(os.path.join(options.screenshots, "web-ending.png"))

    def test_play_again_draws_a_new_secret(self):
        self.load([SECRET_417, SECRET_420, SECRET_415])
        self.play([("line", "417")])
        self.wait_for_end(1)
        again = self.browser.find_element(By.ID, "again")
        self.assertTrue(again.is_displayed(), "no way to play again is offered")
        # Keys typed after the ending are not a game's input; Enter starts another.
        self.type("500")
        self.start_the_next_game()
        self.play([("line", "417"), ("line", "420")])
        self.wait_for_end(2)
        # And the button starts another.
        again.click()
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
        writes, errors = self.game()
        native_opening, _ = native_run(SECRET_417, b"")
        opening = native_opening[:native_opening.index(b"what number")]
        self.assertEqual(b"".join(writes), opening)
        self.assertEqual(self.record()["ends"], [101])
        self.assertEqual(len(errors), 1)
        self.assertTrue(errors[0].startswith(b"the per-thread random generator could not be initialised"), errors)

    def test_the_story_log_is_what_a_screen_reader_reads(self):
        self.load([SECRET_417])
        self.play([("line", "500"), ("line", "417")])
        self.wait_for_end()
        writes = self.assert_same_as_native(SECRET_417, b"500\n417\n")
        log = self.browser.find_element(By.ID, "story")
        self.assertEqual(log.get_attribute("role"), "log")
        self.assertEqual(log.get_attribute("aria-live"), "polite")
        shown = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#story p'), p => p.textContent)")
        self.assertEqual(shown, paragraphs(writes))

    def live_regions(self):
        """What the screen reader is told as it changes: each live region
        (by role or aria-live) with its passages."""
        return self.browser.execute_script(
            """
            return Array.from(document.querySelectorAll(
                    '[aria-live]:not([aria-live="off"]), [role="log"], [role="status"], [role="alert"]'),
                region => [region.id || region.className, Array.from(region.children, p => p.textContent),
                           region.textContent]);
            """)

    def accessible_name(self, selector):
        """The name that the browser gives a screen reader for an element."""
        element = self.browser.execute_cdp_cmd("Runtime.evaluate", {
            "expression": f"document.querySelector({json.dumps(selector)})"})["result"]["objectId"]
        nodes = self.browser.execute_cdp_cmd("Accessibility.getPartialAXTree",
                                             {"objectId": element, "fetchRelatives": False})["nodes"]
        return nodes[0]["name"]["value"]

    def test_a_screen_reader_is_told_each_passage_once_in_either_view(self):
        # One live region tells the story, in both views and across a switch
        # between them: each of the game's writes once, as it was written; the
        # status line, the other live region, tells none of the story. The
        # field's name says what to type in it.
        for phone in [True, False]:
            with self.subTest("reading view first" if phone else "terminal view first"):
                self.as_phone() if phone else self.as_desktop()
                self.load([SECRET_417])
                self.play([("line", "500")])
                self.wait_for_reads(2)
                self.switch_view()
                self.play([("line", "0")])
                self.wait_for_reads(3)
                self.switch_view()
                self.play([("line", "417")])
                self.wait_for_end()
                writes = self.assert_same_as_native(SECRET_417, b"500\n0\n417\n")
                regions = self.live_regions()
                self.assertEqual([name for name, _, _ in regions], ["story", "status"])
                self.assertEqual(regions[0][1], paragraphs(writes), "the screen reader is told another story")
                told_by_status = [passage for passage in paragraphs(writes) if passage[:30] in regions[1][2]]
                self.assertEqual(told_by_status, [], "the status line tells the story")
                name = self.accessible_name("#answer")
                self.assertIn("type a number", name, "the field's name does not say what to type")

    def test_a_phone_sized_screen_shows_whole_lines_and_its_keyboard_types(self):
        # A phone gets the story as text at the browser's own size: its
        # longest line wrapped onto the screen, nothing sideways.
        self.as_phone(360, 640)
        self.load([SECRET_417])
        self.assertEqual(self.view(), "reading")
        # A tap on the story gives the answer field the focus, which is what
        # brings up a phone's keyboard; what that keyboard types arrives.
        self.browser.execute_script("document.activeElement.blur()")
        self.tap("#reading")
        self.assertEqual(self.focused(), "answer", "a tap does not focus the answer field")
        self.assertEqual(self.textarea.get_attribute("inputmode"), "text")
        self.insert_text("417")
        self.press("Enter", "Enter", 13, "\r")
        self.wait_for_end()
        writes = self.assert_same_as_native(SECRET_417, b"417\n")
        longest = max((line for write in writes for line in write.decode().split("\n")), key=len)
        seen = self.browser.execute_script(
            """
            const longest = arguments[0].trimEnd();
            const width = document.documentElement.clientWidth;
            const line = Array.from(document.querySelectorAll('#reading p'))
                .find(line => line.textContent.includes(longest));
            const box = line?.getBoundingClientRect();
            return { width, scroll: document.documentElement.scrollWidth, found: !!line,
                     left: box?.left, right: box?.right };
            """, longest)
        if options.screenshots:
            self.browser.save_screenshot(os.path.join(options.screenshots, "web-phone.png"))
        self.assertLessEqual(seen["scroll"], seen["width"], "the page scrolls sideways")
        self.assertTrue(seen["found"], "the longest line is not in the story")
        self.assertGreaterEqual(seen["left"], 0)
        self.assertLessEqual(seen["right"], seen["width"], "the longest line runs off the screen")

    def test_nothing_leaves_this_machine(self):
        self.browser.get_log("performance")  # forget what earlier cases asked for
        self.load([SECRET_417, SECRET_420])
        self.play([("line", "417")])
        self.wait_for_end(1)
        self.start_the_next_game()
        self.play([("line", "nope")])
        self.wait_for_end(2)
        # The one thing kept: the view the player chose, and each view's
        # files come from the site, under its policy.
        self.switch_view()
        self.switch_view()
        asked = []
        for entry in self.browser.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                asked.append(message["params"]["request"]["url"])
        self.assertTrue(asked, "no requests were logged at all")
        # The browser's own pages (chrome://) and data the page made itself
        # (data:, blob:) are no network.
        on_the_network = [url for url in asked if not url.startswith(("chrome:", "data:", "blob:"))]
        elsewhere = [url for url in on_the_network if not url.startswith(self.site.origin + "/")]
        self.assertEqual(elsewhere, [], "the page asked for something from another host")
        resources = self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")
        self.assertEqual([url for url in resources if not url.startswith(self.site.origin + "/")], [])
        failed = [(path, code) for path, code in self.site.requests if code not in (200, 304)]
        self.assertEqual(failed, [], "the page asked for files the site does not have")
        self.assertEqual(self.record()["violations"], [], "the page broke its own Content-Security-Policy")
        kept = self.browser.execute_script(
            "return [document.cookie, Object.keys(localStorage), sessionStorage.length]")
        self.assertEqual(kept, ["", ["kestrawn-view"], 0], "the page keeps more than its view in the browser")
        policy = self.browser.execute_script(
            "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
        self.assertIn("default-src 'self'", policy)
        self.assertIn("script-src 'self' 'wasm-unsafe-eval';", policy)

    # ---- the reading view ------------------------------------------------

    def test_the_reading_view_tells_the_story_in_flowed_lines(self):
        # Each speech and narration one line, the title and byline, a line of
        # dialogue after a narrated one, THE END and the heart, and each
        # typed guess (one ending in a space among them) a line of its own.
        sessions = [
            ("the whole game to the happy ending", SECRET_417, ["500\n", "0\n", "416\n", "418\n", "+0417 \n"]),
            ("a fumbled guess and the bomb's barrel", SECRET_417, ["nope \n"]),
        ]
        self.as_phone()
        for name, value, lines in sessions:
            with self.subTest(name):
                self.load([value])
                self.assertEqual(self.view(), "reading")
                self.play([("line", line[:-1]) for line in lines])
                self.wait_for_end()
                pieces = story_pieces(value, lines)
                shown = self.reading_lines()
                self.assertEqual([text for text, _ in shown], flowed_lines(pieces))
                typed = [text for text, kind in shown if kind == "typed"]
                self.assertEqual(typed, [line[:-1] for line in lines], "the typed lines are not told apart")
                # The text is the page's own, to select and copy.
                selected = self.browser.execute_script(
                    "getSelection().selectAllChildren(document.getElementById('reading'));"
                    "return getSelection().toString();")
                self.assertIn("Kestrawn: a Tulpo Fanfic", selected)
                self.assertIn("\n" + lines[-1], selected)
                if options.screenshots:
                    self.browser.save_screenshot(os.path.join(options.screenshots, f"web-reading-{len(lines)}.png"))

    def test_the_reading_view_fits_the_narrowest_screens(self):
        # At the browser's own size (16 px, and 20 px when a player sets it
        # larger), nothing scrolls sideways and no word is cut at a line's
        # end; a 300-digit guess, and its echo, break where they must.
        for width, size in [(320, 16), (360, 16), (320, 20)]:
            with self.subTest(f"{width} px wide, text at {size} px"):
                self.browser.execute_cdp_cmd("Page.setFontSizes", {"fontSizes": {"standard": size}})
                self.as_phone(width, 640)
                self.load([SECRET_417])
                self.play([("line", "5" * 300)])
                self.wait_for_end()
                seen = self.browser.execute_script(
                    """
                    const width = document.documentElement.clientWidth;
                    const lines = Array.from(document.querySelectorAll('#reading p'));
                    const cut = [];
                    for (const line of lines.filter(line => line.className === 'told')) {
                        const text = line.firstChild;
                        // A word that fits a line (any of the story's own) is never cut.
                        for (const word of text.data.matchAll(/(?<!\S)\S{1,20}(?!\S)/g)) {
                            const range = document.createRange();
                            range.setStart(text, word.index);
                            range.setEnd(text, word.index + word[0].length);
                            const rows = new Set(Array.from(range.getClientRects(), box => Math.round(box.top)));
                            if (rows.size > 1) {
                                cut.push(word[0]);
                            }
                        }
                    }
                    return { width, scroll: document.documentElement.scrollWidth, cut,
                             right: Math.max(...lines.map(line => line.getBoundingClientRect().right)),
                             size: getComputedStyle(lines[0]).fontSize,
                             field: getComputedStyle(document.getElementById('answer')).fontSize };
                    """)
                self.assertLessEqual(seen["scroll"], seen["width"], "the page scrolls sideways")
                self.assertLessEqual(seen["right"], seen["width"], "a line runs off the screen")
                self.assertEqual(seen["cut"], [], "words are cut at the line's end")
                self.assertEqual(seen["size"], f"{size}px", "the story is not at the browser's own size")
                self.assertGreaterEqual(float(seen["field"][:-2]), 16)

    def test_switching_views_mid_game_loses_and_repeats_nothing(self):
        # From the terminal to the text and back, in the middle of a line,
        # and on a phone the terminal first shown mid-game: the same story,
        # the line being typed kept, the screen reader told each passage once.
        for name, phone in [("from the terminal", False), ("from the text, on a phone", True)]:
            with self.subTest(name):
                self.as_phone(360, 740) if phone else self.as_desktop()
                self.load([SECRET_417])
                first = self.view()
                self.play([("line", "500"), ("keys", "4")])
                self.switch_view()
                self.play([("keys", "1")])
                self.switch_view()
                self.play([("keys", "7"), ("line", "")])
                self.wait_for_end()
                self.assertEqual(self.view(), first)
                writes = self.assert_same_as_native(SECRET_417, b"500\n417\n")
                pieces = story_pieces(SECRET_417, ["500\n", "417\n"])
                if first == "reading":
                    self.switch_view()
                rows = self.terminal_rows()
                on_screen = len(rows)
                while rows and not rows[-1]:
                    rows.pop()
                told = [line.rstrip() for line in terminal_text(pieces).rstrip("\n").split("\n")]
                # The whole story when it fits on the screen, else its end.
                self.assertEqual(rows, told if len(told) < on_screen else told[-len(rows):],
                                 "the terminal does not show the story as told")
                self.switch_view()
                self.assertEqual([text for text, _ in self.reading_lines()], flowed_lines(pieces))
                log = self.browser.execute_script(
                    "return Array.from(document.querySelectorAll('#story p'), p => p.textContent)")
                self.assertEqual(log, paragraphs(writes), "the screen reader is told another story")

    def test_the_terminal_shows_its_cursor_while_the_game_waits(self):
        # Where the answer will be echoed, the cursor waits, as at a
        # terminal, although the terminal's own input never has the focus;
        # once the story is over, no cursor waits for typing.
        self.as_desktop()
        self.load([SECRET_417])
        self.assertEqual(self.view(), "terminal")
        cursor = ("const cell = document.querySelector('.xterm-rows .xterm-cursor');"
                  "if (!cell) return null;"
                  "const rows = Array.from(document.querySelectorAll('.xterm-rows > div'));"
                  "return [rows.indexOf(cell.closest('.xterm-rows > div')),"
                  " Array.from(cell.parentNode.childNodes).indexOf(cell)];")
        WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
            lambda _: self.browser.execute_script(cursor) is not None, "a cursor on the terminal")
        row, _ = self.browser.execute_script(cursor)
        rows = self.terminal_rows()
        self.assertTrue(rows[row - 1].startswith("what number"), f"the cursor is not under the prompt: {rows}")
        self.play([("line", "417")])
        self.wait_for_end()
        WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
            lambda _: self.browser.execute_script(cursor) is None, "the cursor gone at the end")

    def test_the_chosen_view_is_kept_for_the_next_visit(self):
        # Each screen's own view until the player chooses, then the choice,
        # after a reload, on any screen.
        for phone, default, other in [(True, "reading", "terminal"), (False, "terminal", "reading")]:
            with self.subTest(f"first {default}"):
                self.as_phone() if phone else self.as_desktop()
                self.load([SECRET_417])
                self.assertEqual(self.view(), default)
                self.switch_view()
                self.load([SECRET_417], keep_choice=True)
                self.assertEqual(self.view(), other, "the choice is not kept")
                self.play([("line", "417")])
                self.wait_for_end()
                self.assert_same_as_native(SECRET_417, b"417\n")

    def test_a_phones_first_visit_does_not_fetch_the_terminal(self):
        self.as_phone()
        self.browser.execute_cdp_cmd("Network.clearBrowserCache", {})
        # A worker kept by an earlier case would answer from its cache, and nothing
        # would be fetched: this visit must be a first one.
        self.browser.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": self.site.origin,
                                                                 "storageTypes": "service_workers,cache_storage"})
        self.site.requests.clear()
        self.load([SECRET_417])
        self.play([("line", "417")])
        self.wait_for_end()
        fetched = {path for path, _ in self.site.requests}
        for path in ["/xterm.mjs", "/xterm.css", "/terminal_view.js"]:
            self.assertNotIn(path, fetched)
        self.assertIn("/kestrawn.wasm", fetched)

    def test_a_terminal_that_cannot_be_fetched_leaves_the_story_as_text(self):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(options.site, root, dirs_exist_ok=True)
            os.remove(os.path.join(root, "xterm.mjs"))
            whole_site, self.site = self.site, Site(root)
            try:
                self.load([SECRET_417])
                WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
                    lambda _: self.view() == "reading", "the reading view")
                self.play([("line", "417")])
                self.wait_for_end()
                self.assert_same_as_native(SECRET_417, b"417\n")
                # And the terminal may be tried again.
                switch = self.browser.find_element(By.ID, "switch-view")
                self.assertEqual((switch.text, switch.is_enabled()), ("Terminal view", True))
            finally:
                self.site.stop()
                self.site = whole_site

    # ---- the keyboards ---------------------------------------------------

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
            # name, steps, the line meant (what the game reads, less the line feed)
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
            ("Backspace over a thumb with its skin tone", [paste("41\U0001f44d\U0001f3fd"), backspace,
                                                           ("keys", "7")], "417"),
            ("Backspace over a flag", [("insert", "41\U0001f1eb\U0001f1f7"), backspace, ("keys", "7")], "417"),
            ("Backspace over e and its accent pasted as one", [paste("41e\u0301"), backspace, ("keys", "7")],
             "417"),
            ("arrow keys are no text", [("keys", "41" + Keys.LEFT + Keys.RIGHT + Keys.UP + Keys.DOWN + "7")],
             "417"),
            ("a tab inside a guess", [("keys", "4\t17")], "4\t17"),
        ]
        for phone in [True, False]:
            for name, steps, meant in cases:
                with self.subTest(f"{name}, {'reading' if phone else 'terminal'} view"):
                    self.as_phone() if phone else self.as_desktop()
                    self.load([SECRET_417])
                    self.tap("#story-box")
                    for kind, argument in steps:
                        if kind == "229":
                            self.browser.execute_script(KEYBOARD_229, argument)
                        elif kind == "compose":
                            self.browser.execute_cdp_cmd("Input.imeSetComposition", {
                                "text": argument, "selectionStart": len(argument), "selectionEnd": len(argument)})
                        elif kind == "press":
                            self.press(*argument)
                        else:
                            self.play([(kind, argument)])
                    self.press("Enter", "Enter", 13, "\r")
                    # The game's answer: its end for the line meant, or its
                    # next prompt for a line that was not.
                    self.wait_for("the game's answer", lambda record: record["reads"] >= 2 or record["ends"])
                    writes, _ = self.game()
                    self.assertEqual(b"".join(writes), native_run(SECRET_417, (meant + "\n").encode())[0],
                                     "the game did not read the line meant")
                    if phone:
                        shown = [text for text, kind in self.reading_lines() if kind == "typed"]
                        self.assertEqual(shown, [meant], "the line shown is not the line typed")
                    else:
                        rows = self.terminal_rows()
                        shown = rows[rows.index(PROMPT[:-1]) + 1]
                        self.assertEqual(shown, shown_in_a_terminal(meant), "the line shown is not the line typed")

    def test_lines_pasted_ahead_of_an_ending_are_no_game_s(self):
        # A paste of several lines is several lines, in either view; those
        # that the game did not read before its ending are not the next's.
        for phone in [True, False]:
            with self.subTest("reading view" if phone else "terminal view"):
                self.as_phone() if phone else self.as_desktop()
                self.load([SECRET_417, SECRET_420])
                self.play([("paste", "500\r\n417\n420\n")])
                self.wait_for_end(1)
                self.start_the_next_game()
                self.play([("line", "nope")])
                self.wait_for_end(2)
                self.assert_same_as_native(SECRET_417, b"500\n417\n", game=0)
                self.assert_same_as_native(SECRET_420, b"nope\n", game=1)

    def test_the_answer_field_is_a_phone_s(self):
        # Its attributes, its size, and the focus (so the keyboard) after a
        # tap on the story, on a control and on Play again, in both views.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.as_phone()
                self.load([SECRET_417])
                if view == "terminal":
                    self.switch_view()
                field = self.browser.find_element(By.ID, "answer")
                attributes = {name: field.get_dom_attribute(name) for name in
                              ["type", "autocapitalize", "autocorrect", "autocomplete", "spellcheck",
                               "enterkeyhint"]}
                self.assertEqual(attributes, {"type": "text", "autocapitalize": "off", "autocorrect": "off",
                                              "autocomplete": "off", "spellcheck": "false",
                                              "enterkeyhint": "send"})
                self.assertTrue(field.get_attribute("aria-label"))
                size = self.browser.execute_script(
                    "return parseFloat(getComputedStyle(document.getElementById('answer')).fontSize)")
                self.assertGreaterEqual(size, 16, "a phone zooms in on a field under 16 px")
                for target in ["#story-box", "#save", "#switch-view", "#switch-view"]:
                    self.browser.execute_script("document.activeElement.blur()")
                    self.tap(target)
                    self.assertEqual(self.focused(), "answer", f"a tap on {target} leaves the field without focus")
                    WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
                        lambda _: self.browser.find_element(By.ID, "switch-view").is_enabled(), "the view shown")
                self.play([("line", "417")])
                self.wait_for_end()
                self.tap("#again")
                self.wait_for_reads(2)
                self.assertEqual(self.focused(), "answer", "after Play again the field has no focus")
                self.browser.execute_script("document.activeElement.blur()")
                self.tap("#story-box")
                self.assertEqual(self.focused(), "answer")

    def test_the_keyboard_up_keeps_the_prompt_and_the_field_in_sight(self):
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.as_phone(360, 740)
                self.load([SECRET_417])
                if view == "terminal":
                    self.switch_view()
                self.tap("#story-box")
                self.play([("line", "500"), ("line", "0")])
                self.wait_for_reads(3)
                # The keyboard takes half of the screen.
                self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                             {"width": 360, "height": 370, "deviceScaleFactor": 2, "mobile": True})
                # The page follows the resize a frame or so later.
                where = """
                    const top = visualViewport.offsetTop, bottom = top + visualViewport.height;
                    const prompts = Array.from(document.querySelectorAll('#reading p, .xterm-rows > div'))
                        .filter(line => line.textContent.startsWith('what number') && line.offsetParent);
                    const prompt = prompts.at(-1).getBoundingClientRect();
                    const field = document.getElementById('answer').getBoundingClientRect();
                    return { top, bottom, prompt: [prompt.top, prompt.bottom], field: [field.top, field.bottom] };
                    """

                def in_sight(seen):
                    return all(seen["top"] <= seen[what][0] and seen[what][1] <= seen["bottom"]
                               for what in ["prompt", "field"])

                try:
                    WebDriverWait(self.browser, PATIENCE, poll_frequency=0.02).until(
                        lambda _: self.browser.execute_script("return visualViewport.height < 400")
                        and in_sight(self.browser.execute_script(where)))
                except TimeoutException:
                    pass
                seen = self.browser.execute_script(where)
                if options.screenshots:
                    self.browser.save_screenshot(os.path.join(options.screenshots, f"web-phone-keyboard-{view}.png"))
                for what in ["prompt", "field"]:
                    self.assertGreaterEqual(seen[what][0], seen["top"], f"the {what} is above the screen: {seen}")
                    self.assertLessEqual(seen[what][1], seen["bottom"], f"the {what} is below the screen: {seen}")

    def test_a_new_game_is_read_from_its_top(self):
        # After Play again, the reading view shows the new game's opening
        # (not its prompt, which is below it), until the player answers.
        self.as_phone(360, 740)
        self.load([SECRET_417, SECRET_420])
        self.tap("#story-box")
        self.play([("line", "417")])
        self.wait_for_end(1)
        self.press("Enter", "Enter", 13, "\r")
        self.wait_for_reads(2)
        seen = self.browser.execute_script(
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

    # ---- colours ----------------------------------------------------------

    def texts_on_screen(self):
        return self.browser.execute_script(TEXTS_AND_GROUNDS)

    def test_every_text_is_clear_in_both_schemes_and_both_views(self):
        # Each text at 4.5:1 or more against its ground, in the light and the
        # dark scheme, mid-game, after an ending, in each view; the terminal
        # follows a change of scheme after it has opened. The terminal is
        # tall enough to show both games, and the rule between them.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                if view == "reading":
                    self.as_phone()
                else:
                    self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": 1000, "height": 1800, "deviceScaleFactor": 1, "mobile": False})
                self.emulate("prefers-color-scheme", "dark")
                self.load([SECRET_417, SECRET_420])
                self.assertEqual(self.view(), view)
                self.play([("line", "500"), ("line", "417")])
                self.wait_for_end(1)
                self.start_the_next_game()
                self.play([("line", "0"), ("keys", "42")])
                self.wait_for_reads(3)
                for scheme in ["light", "dark"]:
                    self.emulate("prefers-color-scheme", scheme)
                    texts = self.texts_on_screen()
                    kinds = {text["name"] for text in texts}
                    wanted = {"p.told", "p.typed", "input#answer"} if view == "reading" else set()
                    self.assertLessEqual(wanted | {"p#status", "button#switch-view", "a"}, kinds,
                                         "texts that should be on the screen are not")
                    for line in ["Kestrawn: a Tulpo Fanfic", "a new game", "what number", "42"]:
                        self.assertTrue([text for text in texts if line in text["text"]], f"no {line!r} on the screen")
                    unclear = [(text["name"], text["text"], text["colour"], text["grounds"][:2],
                                round(contrast(text), 2)) for text in texts if contrast(text) < 4.5]
                    self.assertEqual(unclear, [], f"texts under 4.5:1 in the {scheme} scheme")
                    grounds = {text["name"]: seen_colours(text)[1] for text in texts}
                    theme = self.browser.execute_script(
                        "return document.querySelector('meta[name=\"theme-color\"][media*=\"' + arguments[0]"
                        " + '\"]').content", scheme)
                    self.assertEqual(rgba("rgb(%d, %d, %d)" % tuple(bytes.fromhex(theme[1:]))),
                                     grounds["p#status"], f"the {scheme} theme colour is not the page's ground")
                    title = [seen_colours(text)[1] for text in texts if text["text"].startswith("Kestrawn: a Tulpo")]
                    self.assertEqual(title[0], grounds["p#status"], f"the story is not on the {scheme} ground")
                    if options.screenshots and scheme == "light":
                        self.browser.save_screenshot(os.path.join(options.screenshots, f"web-{view}-light.png"))
                    elif options.screenshots:
                        self.browser.save_screenshot(os.path.join(options.screenshots, f"web-{view}-dark.png"))

    def test_forced_colours_keep_every_text_and_the_field_visible(self):
        # Windows' high contrast: the system's colours, every text a colour
        # other than its ground, and the field's and the buttons' edges seen.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.as_phone() if view == "reading" else self.as_desktop()
                self.load([SECRET_417])
                self.play([("line", "500"), ("keys", "4")])
                self.wait_for_reads(2)
                self.emulate("forced-colors", "active")
                texts = self.texts_on_screen()
                story = "p.told" if view == "reading" else "span"
                self.assertIn(story, {text["name"] for text in texts}, "no story on the screen")
                hidden = [(text["name"], text["text"]) for text in texts if contrast(text) < 3]
                self.assertEqual(hidden, [], "texts that can hardly be told from their ground")
                edges = self.browser.execute_script(
                    """
                    return Array.from(document.querySelectorAll('#answer, footer button:not([hidden])'),
                        element => {
                            const style = getComputedStyle(element);
                            return { name: element.id, width: parseFloat(style.borderTopWidth),
                                     edge: style.borderTopColor, opacity: style.opacity,
                                     ground: getComputedStyle(document.body).backgroundColor };
                        });
                    """)
                for edge in edges:
                    if edge["name"] == "answer" and view == "terminal":
                        continue
                    with self.subTest(edge["name"]):
                        self.assertGreaterEqual(edge["width"], 1, "no edge")
                        self.assertNotEqual(rgba(edge["edge"])[:3], rgba(edge["ground"])[:3],
                                            "an edge of the ground's colour")
                        self.assertEqual(edge["opacity"], "1")
                if options.screenshots:
                    self.browser.save_screenshot(os.path.join(options.screenshots, f"web-{view}-forced-colours.png"))

    # ---- saving the story ------------------------------------------------

    def test_the_saved_story_is_the_story_as_told(self):
        for view in ["reading", "terminal"]:
            with self.subTest(view), tempfile.TemporaryDirectory() as downloads:
                self.as_phone() if view == "reading" else self.as_desktop()
                self.browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                             {"behavior": "allow", "downloadPath": downloads})
                self.load([SECRET_417, SECRET_420])
                self.assertEqual(self.view(), view)
                self.play([("line", "500"), ("line", "\u2665 417")])
                self.wait_for_end(1)
                self.start_the_next_game()
                self.play([("line", "420")])
                self.wait_for_end(2)
                self.tap("#save") if view == "reading" else self.browser.find_element(By.ID, "save").click()
                path = os.path.join(downloads, "kestrawn-story.txt")
                WebDriverWait(self.browser, PATIENCE, poll_frequency=0.05).until(
                    lambda _: download_finished(downloads, path), "the saved story")
                with open(path, "rb") as saved:
                    story = saved.read()
                first = terminal_text(story_pieces(SECRET_417, ["500\n", "\u2665 417\n"]))
                second = terminal_text(story_pieces(SECRET_420, ["420\n"]))
                rule = "\n\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500\n\n"
                self.assertEqual(story, (first + rule + second).encode())


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--native-game", required=True)
    parser.add_argument("--getrandom-rig", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--part", help="K/N: only the cases K, K + N, ... of the cases in name order, from 0")
    options, rest = parser.parse_known_args()
    for path in (options.native_game, options.getrandom_rig):
        if not os.access(path, os.X_OK):
            sys.exit(f"page_test: {path} is missing: build the dev preset's kestrawn and getrandom_rig first")
    if not options.part:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    # A part of the cases, each part in a browser of its own, so that ctest
    # runs the parts side by side.
    part, parts = (int(number) for number in options.part.split("/"))
    if not 0 <= part < parts:
        sys.exit(f"page_test: no part {options.part}: K/N takes K from 0 to N - 1")
    loader = unittest.TestLoader()
    names = loader.getTestCaseNames(PageTest)[part::parts]
    suite = unittest.TestSuite(PageTest(name) for name in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() and names else 1)


if __name__ == "__main__":
    main()
