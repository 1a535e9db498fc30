"""The player's device in WebKit, Safari's engine and that of every browser on
an iPhone: Debian's WebKitGTK, its MiniBrowser driven by WebKitWebDriver
through Selenium (the service and options of webdriver.WebKitGTK, with an
environment of the body's own), on an X server of the body's own (Xvfb).

WebKit's driver is plain WebDriver: it has no word for a phone, the colour
scheme, the network or a script before the page's. So the body does them
as a person could with this browser:
- The screen. MiniBrowser's window keeps its toolbar, which is 447 px wide
  at the least; a window that a page opens as a popup has none, so the body
  plays in one (opened once, its opener closed), and GTK's user style sheet
  shrinks the find bar that a window holds hidden, which kept it 334 px wide:
  the window is then the viewport, to the pixel, down to 238 px.
- A phone. Its width, and an iPhone's Safari user agent, which WebKitGTK
  takes only as it starts: the browser starts again at the next page opened
  after the choice changes (as after text_size()), with nothing kept. There
  is no touch: WebKitGTK gives the page touch events only on a touch screen,
  which Xvfb has not, and WebKit's driver turns a finger's tap into the
  mouse's press and release.
- The colour scheme. WebKitGTK takes it from the GTK theme's name, which an
  XSETTINGS manager of the body's own (webkit_xsettings.py) changes while
  the browser runs, as a desktop's settings do: the page follows mid-page.
- A script before the page's own. prepare_site() names a file of the body's
  own in the site's index.html, before the page's scripts, and lists it in
  the site's service worker, so that it is there offline too. The page's
  policy runs no script but the site's files, so each script that
  before_each_page() is given is written beside it as a file of its own,
  once (what page_texts.RECORDER fixes, which differs from page to page,
  stays out of it); the page's address names the file, and those values,
  so that every load of the page runs it, a reload by the page included. A
  script first given after the site's worker was written is fetched from
  the network: it is not there offline.
- The network. Every request goes through a proxy of the body's own
  (webkit_proxy.py), which MiniBrowser is told of as it starts: it notes what
  the browser asks for, and it is how the network goes and comes back.
- The HTTP cache, which an automation session keeps only in memory: emptied
  with MiniBrowser's about:data page, in a window of its own.
- forget(): automation sessions keep nothing on disk, so a new browser has
  forgotten everything, of every site.
- Downloads land in the body's own home's Downloads, without a question.

Needs Debian's webkit2gtk-driver (WebKitWebDriver and MiniBrowser), xvfb and
python3-selenium, and Debian's /usr/bin/python3 to run with them."""

import ctypes
import glob
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.webdriver import WebDriver
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

from page_texts import RECORDER
from selenium_player import SeleniumPlayer
from player import PATIENCE, Inexpressible
from webkit_proxy import Proxy
from webkit_xsettings import XSettings

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# A phone's Safari, as the page is told of it.
PHONE_AGENT = ("Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
               "Version/17.5 Mobile/15E148 Safari/604.1")

# The GTK themes whose names say the scheme to WebKitGTK.
THEMES = {"light": "Adwaita", "dark": "Adwaita-dark"}

# GTK's style sheet for MiniBrowser's own parts (nothing in the page is
# GTK's to draw). Its window holds a find bar, hidden, whose entry and
# buttons still count for the narrowest the window can be: drawn as small as
# GTK can, they let a phone's 320 px fit. And it puts a bar of downloads
# above the page at the first download, which would make the page shorter
# and the window wider: drawn as small, it is drawn out of the window.
GTK_CSS = """
searchbar, searchbar *, infobar, infobar * { font-size: 1px; min-width: 0; min-height: 0; padding: 0; margin: 0;
    border-width: 0; }
infobar { margin-top: -2000px; }
"""

# The address's parameter that names the script to run before the page's
# own, and its values: [number, [values...]].
PARAMETER = "kestrawn-webkit-before"
NAME_MARK = PARAMETER + ":"
VALUE = "kestrawn_webkit_value"
DISPATCHER_NAME = "webkit_before_each_page.js"
DISPATCHER = """// Written by tests/web/webkit_player.py into its copy of the site, and
// named in the copy's index.html before the page's own scripts: WebKit's
// driver has no way to run a script before the page's, and the page's
// policy runs no script that is not one of the site's files. The page's
// address (or the tab's name) names the file of the script to run, written
// beside this one (webkit_before_N.js, each written once), and the values it
// takes.
(() => {
    // The tab's name has it for a page of the history, or loaded again: the
    // player names it in the page before leaving it.
    const named = window.name.startsWith(%s) ? window.name.slice(%s.length) : null;
    const given = named ?? new URLSearchParams(location.search).get(%s);
    if (given === null) {
        return;
    }
    const [number, values] = JSON.parse(given);
    window.%s = at => values[at];
    document.write(`<script src="webkit_before_${Number(number)}.js"><\\/script>`);
})();
"""

# The line of the service worker that the build fills in with the release.
WORKER_PLACEHOLDER = "const release = { version: 'unbuilt', files: [] };"

# On MiniBrowser's about:data page: presses the Clear all button of a kind of
# data (arguments[1] false: only tells whether there is one).
CLEAR_ALL = """
const button = Array.from(document.querySelectorAll('input')).find(input => {
    const click = input.getAttribute('onclick') || '';
    return click.startsWith('clearData(') && click.endsWith(`:${arguments[0]}');`);
});
if (button && arguments[1] !== false) {
    button.click();
}
return Boolean(button);
"""

# Resolves once the page has been drawn as it now is.
REDRAWN = ("const done = arguments[arguments.length - 1];"
           "requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def minibrowser():
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    if not found:
        raise RuntimeError("no MiniBrowser: Debian's webkit2gtk-driver installs it")
    return found[0]


def template_pattern(template):
    """A pattern that a script made from `template` matches, a group for
    each of its values."""
    pattern = ""
    for piece in re.split(r"(%%|%s)", template):
        pattern += "(.*?)" if piece == "%s" else re.escape("%" if piece == "%%" else piece)
    return re.compile(pattern, re.S)


RECORDER_PATTERN = template_pattern(RECORDER)
RECORDER_SLOTS = RECORDER.count("%s") - RECORDER.count("%%s")


def script_and_values(source):
    """`source` as a script and the values it takes from the page's address:
    the values of page_texts.RECORDER in it (JSON, which differ from page to
    page), so that a script that differs only in them is one file."""
    match = RECORDER_PATTERN.search(source)
    if match:
        try:
            values = [json.loads(value) for value in match.groups()]
        except ValueError:
            values = None
        if values is not None and RECORDER % match.groups() == match.group(0):
            script = RECORDER % tuple(f"{VALUE}({at})" for at in range(RECORDER_SLOTS))
            return source[:match.start()] + script + source[match.end():], values
    return source, []


def start_x_server(log):
    """Xvfb on a display number it finds free; its process and display."""
    read, write = os.pipe()
    try:
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2000x2000x24",
                                    "-nolisten", "tcp", "-noreset"],
                                   pass_fds=[write], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    finally:
        os.close(write)
    number = b""
    with os.fdopen(read, "rb", buffering=0) as told:
        while not number.endswith(b"\n"):
            if not select.select([told], [], [], PATIENCE)[0]:
                break
            byte = told.read(1)
            if not byte:
                break
            number += byte
    if not number.strip().isdigit():
        process.kill()
        process.wait()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number.decode().strip()


class DownloadWatch:
    """Which files of a folder are whole: WebKit writes a download from the
    page (a blob) straight into its name and closes it at the end, and one
    from the network into NAME.wkdownload, moved over NAME at the end. So a
    name is whole once it has been closed after writing, or moved in, and
    not removed since. Told by the kernel (inotify), not by waiting."""

    CLOSE_WRITE, MOVED_FROM, MOVED_TO, DELETE = 0x8, 0x40, 0x80, 0x200

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.descriptor = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.descriptor < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.CLOSE_WRITE | self.MOVED_FROM | self.MOVED_TO | self.DELETE
        if self.libc.inotify_add_watch(self.descriptor, os.fsencode(folder), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.whole = set()

    def is_whole(self, name):
        while True:
            try:
                events = os.read(self.descriptor, 65536)
            except BlockingIOError:
                break
            at = 0
            while at < len(events):
                _, mask, _, length = struct.unpack_from("iIII", events, at)
                changed = os.fsdecode(events[at + 16:at + 16 + length].rstrip(b"\0"))
                at += 16 + length
                if mask & (self.CLOSE_WRITE | self.MOVED_TO):
                    self.whole.add(changed)
                if mask & (self.DELETE | self.MOVED_FROM):
                    self.whole.discard(changed)
        return name in self.whole

    def close(self):
        os.close(self.descriptor)


class WebKitPlayer(SeleniumPlayer):
    engine = "webkit"
    cannot = {
        "forced_colours": "WebKitGTK has no forced colours to turn on",
        "raw_key": "WebKit's driver gives a key no keyCode of its own (229 while an input method composes)",
        "insert_text": "WebKit's driver has no input method to commit text",
        "compose": "WebKit's driver has no input method's composition",
        "installability": "WebKitGTK installs no web apps, and says nothing of a manifest",
    }
    # An automation session keeps no HTTP cache on disk, as private browsing
    # does, and its worker shares none with its page.
    keeps_http_cache = False

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="kestrawn-webkit-")
        self.home = os.path.join(self.scratch, "home")
        self.download_folder = os.path.join(self.home, "Downloads")
        self.log = open(os.path.join(self.scratch, "x.log"), "wb")
        self.x_server = self.xsettings = self.proxy = self.browser = self.service = self.watch = None
        try:
            self.make_home()
            self.watch = DownloadWatch(self.download_folder)
            self.x_server, self.display = start_x_server(self.log)
            self.xsettings = XSettings(self.display)
            self.xsettings.set({"Net/ThemeName": THEMES["light"]})
            self.proxy = Proxy()
            self.size = (1000, 800)
            self.wanted = {"phone": False, "font": 16}
            self.start_browser()
        except Exception:
            self.quit()
            raise
        self.version = "WebKitGTK " + self.browser.capabilities.get("browserVersion", "")
        # What runs before each page: its script's number, and its values.
        self.before = None
        # Every script given, by its number, and every copy of a site made
        # ready, which has a file of each.
        self.scripts = [script_and_values(RECORDER % (("null",) * RECORDER_SLOTS))[0]]
        self.folders = []
        self.left = 0  # marks the page left behind, for traverse()

    def make_home(self):
        """A home of the browser's own: GTK's settings, and the downloads."""
        config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(config, "gtk-3.0"))
        os.makedirs(self.download_folder)
        with open(os.path.join(config, "gtk-3.0", "gtk.css"), "w", encoding="utf-8") as file:
            file.write(GTK_CSS)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as file:
            file.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(self.runtime, 0o700)

    def start_browser(self):
        settings = os.path.join(self.scratch, "minibrowser.ini")
        with open(settings, "w", encoding="utf-8") as file:
            file.write("[websettings]\ndefault-font-size=%d\n" % self.wanted["font"])
            if self.wanted["phone"]:
                file.write(f"user-agent={PHONE_AGENT}\n")
        environment = dict(os.environ, DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                           XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                           XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                           XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                           GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        # Either would decide the scheme in place of the theme's name.
        for name in ("GTK_THEME", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        options = Options()
        options.binary_location = minibrowser()
        for argument in ["--automation", f"--config={settings}", f"--proxy={self.proxy.address}"]:
            options.add_argument(argument)
        self.service = Service(shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver", env=environment,
                               log_path=os.path.join(self.scratch, "driver.log"))
        self.service.start()
        try:
            self.browser = WebDriver(command_executor=self.service.service_url, options=options)
        except Exception:
            self.service.stop()
            self.service = None
            raise
        self.browser.set_page_load_timeout(PATIENCE)
        self.browser.set_script_timeout(PATIENCE)
        self.running = dict(self.wanted)
        self.open_window_without_toolbar()
        self.resize()

    def open_window_without_toolbar(self):
        """A popup's window, which has no toolbar, in place of the first."""
        first = self.browser.current_window_handle
        self.browser.get("data:text/html,<button id=open onclick=\"window.open('about:blank', '_blank',"
                         " 'popup,noopener,width=%d,height=%d')\">open</button>" % self.size)
        self.browser.find_element(By.ID, "open").click()
        self.wait_for("the popup's window", lambda: len(self.browser.window_handles) == 2)
        popup = [handle for handle in self.browser.window_handles if handle != first][0]
        self.browser.close()
        self.browser.switch_to.window(popup)

    def stop_browser(self):
        if self.browser:
            try:
                self.browser.quit()
            finally:
                self.browser = None
        if self.service:
            self.service.stop()
            self.service = None

    def quit(self):
        try:
            self.stop_browser()
        finally:
            for part in (self.proxy, self.xsettings, self.watch):
                if part:
                    part.close()
            if self.x_server:
                self.x_server.terminate()
                self.x_server.wait()
            self.log.close()
            shutil.rmtree(self.scratch, ignore_errors=True)

    # ---- the device ----------------------------------------------------------

    def screen(self, width, height, phone):
        # The user agent and the text size are the browser's as it starts:
        # they change with the next page opened.
        self.wanted.update(phone=phone, font=16)
        self.size = (width, height)
        self.resize()

    def resize(self):
        width, height = self.size
        self.browser.set_window_rect(width=width, height=height)
        rect = self.browser.get_window_rect()
        if (rect["width"], rect["height"]) != (width, height):
            raise Inexpressible(f"MiniBrowser's window cannot be {width} x {height} px: it is "
                                f"{rect['width']} x {rect['height']}")
        self.wait_for(f"the page {width} x {height} px",
                      lambda: self.run("return [innerWidth, innerHeight]") == [width, height])
        self.run_async(REDRAWN)

    def scheme(self, scheme):
        self.xsettings.set({"Net/ThemeName": THEMES[scheme]})
        dark = scheme == "dark"
        self.wait_for(f"the {scheme} scheme",
                      lambda: self.run("return matchMedia('(prefers-color-scheme: dark)').matches") == dark)
        self.run_async(REDRAWN)

    def text_size(self, pixels):
        self.wanted["font"] = pixels

    def forced_colours(self, active):
        raise Inexpressible(self.cannot["forced_colours"])

    def before_each_page(self, source):
        script, values = script_and_values(source)
        if script not in self.scripts:
            # A script's file is written once: the service worker keeps the
            # files that were there when it was written, and a file kept
            # must stay the same (a new script after it is not kept offline).
            self.scripts.append(script)
            self.folders = [folder for folder in self.folders if os.path.isdir(folder)]
            for folder in self.folders:
                self.write_script(folder, len(self.scripts) - 1)
        self.before = [self.scripts.index(script), values]

    def write_script(self, folder, number):
        with open(os.path.join(folder, f"webkit_before_{number}.js"), "w", encoding="utf-8") as file:
            file.write(self.scripts[number])

    def prepare_site(self, folder):
        with open(os.path.join(folder, DISPATCHER_NAME), "w", encoding="utf-8") as file:
            file.write(DISPATCHER % (json.dumps(NAME_MARK), json.dumps(NAME_MARK), json.dumps(PARAMETER), VALUE))
        for number in range(len(self.scripts)):
            self.write_script(folder, number)
        self.folders.append(folder)
        index = os.path.join(folder, "index.html")
        with open(index, encoding="utf-8") as file:
            page = file.read()
        # Right after the policy, so that what breaks it is seen; in a page
        # without one, before its first script.
        policy = re.search(r"<meta\s+http-equiv=\"Content-Security-Policy\"[^>]*>\n?", page, re.I)
        at = policy.end() if policy else page.lower().index("<script")
        page = page[:at] + f'<script src="{DISPATCHER_NAME}"></script>\n' + page[at:]
        with open(index, "w", encoding="utf-8") as file:
            file.write(page)
        self.list_in_worker(folder)

    def list_in_worker(self, folder):
        """The site's service worker written again, as the build writes it,
        now that the site has another file and a changed index.html."""
        worker = os.path.join(folder, "service_worker.js")
        if not os.path.exists(worker):
            return
        with open(worker, encoding="utf-8") as file:
            built = file.read()
        start = built.index("const release = ")
        _, end = json.JSONDecoder().raw_decode(built, start + len("const release = "))
        if built[end] != ";":
            raise ValueError("the service worker's release is not where the build writes it")
        template = os.path.join(self.scratch, "service_worker.js")
        with open(template, "w", encoding="utf-8") as file:
            file.write(built[:start] + WORKER_PLACEHOLDER + built[end + 1:])
        subprocess.run([sys.executable, os.path.join(SOURCE, "cmake", "scripts", "service_worker.py"), folder,
                        template], check=True)

    # ---- the page ------------------------------------------------------------

    def before_as_text(self):
        return json.dumps(self.before, separators=(",", ":"))

    def with_values(self, url):
        """`url`, naming what runs before the page (and nothing else of it)."""
        parts = urllib.parse.urlsplit(url)
        if parts.scheme not in ("http", "https"):
            return url
        query = [(name, value) for name, value in urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
                 if name != PARAMETER]
        if self.before is not None:
            query.append((PARAMETER, self.before_as_text()))
        return urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))

    def name_the_tab(self):
        """What runs before the next page, in the tab's name, which the next
        page of the same site has (a reload, or a page of the history, whose
        address is as it was); a page of another site has it in its address,
        and the tab's name emptied."""
        if self.before is None:
            return
        try:
            self.run("window.name = arguments[0];", NAME_MARK + self.before_as_text())
        except WebDriverException:
            pass  # No page that runs scripts: the address tells.

    def open(self, url):
        if self.running != self.wanted:
            self.stop_browser()
            self.start_browser()
        self.name_the_tab()
        self.browser.get(self.with_values(url))

    def reload(self):
        self.name_the_tab()
        self.browser.refresh()

    def traverse(self, go):
        # A page from the back-forward cache is the same document, with no
        # load: the wait is for another document than this one, whole.
        self.name_the_tab()
        self.left += 1
        self.run("window.kestrawn_left = arguments[0];", self.left)
        go()
        self.wait_for("the page of the history", lambda: self.run(
            "return window.kestrawn_left !== arguments[0] && document.readyState === 'complete';", self.left))

    def back(self):
        self.traverse(self.browser.back)

    def forward(self):
        self.traverse(self.browser.forward)

    # ---- the player's acts ---------------------------------------------------

    def tap(self, selector):
        # A finger's press and release, which WebKitGTK's driver gives the
        # page as the mouse's (pointerType "mouse", then a click).
        x, y = self.middle_of(selector)
        actions = ActionBuilder(self.browser, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to_location(int(x), int(y)).pointer_down().pointer_up()
        actions.perform()

    def raw_key(self, key, code, key_code, text=None):
        raise Inexpressible(self.cannot["raw_key"])

    def insert_text(self, text):
        raise Inexpressible(self.cannot["insert_text"])

    def compose(self, text):
        raise Inexpressible(self.cannot["compose"])

    def accessible_name(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector).accessible_name

    # ---- the network and the browser's storage --------------------------------

    def installability(self):
        raise Inexpressible(self.cannot["installability"])

    def offline(self, gone):
        self.proxy.gone = gone
        self.empty_http_cache()

    def empty_http_cache(self):
        """MiniBrowser's about:data page, in a window of its own, told to
        clear the memory cache (an automation session has no other)."""
        page = self.browser.current_window_handle
        self.browser.switch_to.new_window("window")
        try:
            self.browser.get("minibrowser-about:data")
            # Each kind of data has a Clear all button, clearData('PAGE:KIND'):
            # the memory cache's kind is 1, the disk cache's 2. The page lists
            # what is left once a kind is cleared.
            for kind in ("1", "2"):
                if self.run(CLEAR_ALL, kind):
                    self.wait_for("the HTTP cache emptied", lambda: not self.run(CLEAR_ALL, kind, False))
        finally:
            self.browser.close()
            self.browser.switch_to.window(page)

    def forget(self, origin):
        # Nothing of an automation session is kept beyond it.
        self.stop_browser()
        self.start_browser()

    def downloads(self):
        return self.download_folder

    def download_finished(self, path):
        return (self.watch.is_whole(os.path.basename(path)) and os.path.exists(path)
                and os.path.getsize(path) > 0 and not os.path.exists(path + ".wkdownload"))

    def requested(self):
        return self.proxy.requested()
