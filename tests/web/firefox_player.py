"""The player's device in Gecko: Debian's firefox-esr, headless, driven over
WebDriver BiDi by puppeteer-core through a small Node program of ours
(firefox_bridge.mjs), and, for what BiDi has no word for (a phone's touch,
the colour scheme, forced colours, the text size, the caches, the clipboard,
the accessibility tree), by scripts run with system access in Firefox's own
window, as Firefox's own developer tools do it.

Needs Debian's firefox-esr and nodejs, and puppeteer-core from web/'s dev
dependencies, installed in `node_modules`."""

import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile

from player import PATIENCE, Inexpressible, Player

HERE = os.path.dirname(os.path.abspath(__file__))

# A phone's Firefox, as the page is told of it.
PHONE_AGENT = "Mozilla/5.0 (Android 14; Mobile; rv:153.0) Gecko/153.0 Firefox/153.0"

# keys() spells Enter, Tab and Backspace as text does; WebDriver has keys of
# its own for them.
KEYS = {"\n": "\ue007", "\t": "\ue004", "\b": "\ue003"}
CONTROL = "\ue009"
SHIFT = "\ue008"

PREFS = {
    # Downloads land in the body's folder, without a question.
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.panel.shown": True,
    "browser.download.manager.addToRecentDocs": False,
    # Headless Gecko says it has no pointer that hovers: a desktop's mouse
    # is fine and hovers (a phone's touch is the tab's own, in screen()).
    "ui.primaryPointerCapabilities": 6,
    "ui.allPointerCapabilities": 6,
    # The browser's own business is no part of the page's requests:
    # puppeteer's profile quiets most of it; its probes of the network, and
    # its remote settings (see Bridge), too.
    "network.connectivity-service.enabled": False,
    "network.captive-portal-service.enabled": False,
    "services.settings.server": "data:,#remote-settings-dummy/v1",
}


class PageError(Exception):
    """A script that threw in the page, with the page's message."""


class Bridge:
    """firefox_bridge.mjs, and the Firefox it runs."""

    def __init__(self, node_modules, firefox, profile, prefs, log_path):
        settings = {"node_modules": os.path.abspath(node_modules), "firefox": firefox, "profile": profile,
                    "prefs": prefs, "patience": PATIENCE}
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [shutil.which("node") or "/usr/bin/node", os.path.join(HERE, "firefox_bridge.mjs"), json.dumps(settings)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True, encoding="utf-8",
            # A release of Firefox heeds services.settings.server (where it
            # polls for its remote settings) only with this in its
            # environment.
            env=dict(os.environ, MOZ_REMOTE_SETTINGS_DEVTOOLS="1"))
        self.next_id = 0
        self.ready = {}
        line = self.process.stdout.readline()
        if not line:
            self.close()
            raise RuntimeError(f"Firefox did not start: {self.log_tail()}")
        first = json.loads(line)
        if "failed" in first:
            self.close()
            raise RuntimeError(f"Firefox cannot be driven: {first['failed']}")
        self.ready = first["ready"]

    def log_tail(self):
        with open(self.log_path, "rb") as log:
            return log.read()[-2000:].decode(errors="replace")

    def request(self, what, timeout=None, **fields):
        self.next_id += 1
        fields.update({"id": self.next_id, "do": what})
        if timeout is not None:
            fields["timeout"] = timeout
        try:
            self.process.stdin.write(json.dumps(fields) + "\n")
            self.process.stdin.flush()
        except OSError as error:
            raise RuntimeError(f"the bridge to Firefox has ended: {self.log_tail()}") from error
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError(f"the bridge to Firefox has ended: {self.log_tail()}")
            message = json.loads(line)
            # An answer to a request given up on is late, and no one's.
            if message.get("id") == self.next_id:
                break
        if "error" in message:
            if what == "call":
                raise PageError(message["error"])
            raise RuntimeError(f"{fields.get('method', what)}: {message['error']}")
        return message["value"]

    def bidi(self, method, **params):
        return self.request("bidi", method=method, params=params)

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # The bridge closes Firefox as it ends; one that did not end well
        # may leave it behind, the leader of a process group of its own.
        if self.process.returncode != 0 and self.ready.get("pid"):
            try:
                os.killpg(self.ready["pid"], signal.SIGKILL)
            except OSError:
                pass
        self.process.stdout.close()
        self.log.close()


# A script of the cases, the body of a function of its arguments, called as
# WebDriver calls it: `this` the window, a promise's value awaited, and the
# result cloned as JSON, with undefined as null and the arguments object and
# a list of nodes as lists.
CLONE = """
const clone = result => JSON.stringify(result === undefined ? null : result, (key, value) =>
    value instanceof NodeList || value instanceof HTMLCollection
        || Object.prototype.toString.call(value) === '[object Arguments]' ? Array.from(value) : value);
"""
RUN = """async function (given) {
    %s
    const result = await (function () {
%%s
    }).apply(window, JSON.parse(given));
    return clone(result);
}""" % CLONE

# As RUN, for a script whose last argument is the callback it calls with its
# result; a script that throws, or whose promise fails, fails.
RUN_ASYNC = """function (given) {
    %s
    return new Promise((resolve, reject) => {
        const script = function () {
%%s
        };
        try {
            const result = script.apply(window, [...JSON.parse(given), resolve]);
            if (result && typeof result.then === 'function') {
                result.then(undefined, reject);
            }
        } catch (error) {
            reject(error);
        }
    }).then(clone);
}""" % CLONE

# What the body emulates is set on the tab's browsing context, where
# Firefox's developer tools set it. A navigation that moves the tab to
# another process (the first from about:blank does) gives it a new browsing
# context, which keeps none of it: every new one of the tab's gets it again,
# as it is attached, before any page is made in it.
TAB = """
const settings = arguments[0];
if (!window.kestrawn_tab) {
    const kept = window.kestrawn_tab = {
        settings: {},
        apply(tab) {
            for (const [name, value] of Object.entries(kept.settings)) {
                if (name === 'maxTouchPoints') {
                    tab.setRDMPaneMaxTouchPoints(value);
                } else {
                    tab[name] = value;
                }
            }
        },
    };
    Services.obs.addObserver(context => {
        if (!context.parent && context.browserId === gBrowser.selectedBrowser.browserId) {
            kept.apply(context);
        }
    }, 'browsing-context-attached');
}
Object.assign(window.kestrawn_tab.settings, settings);
window.kestrawn_tab.apply(gBrowser.selectedBrowser.browsingContext);
"""


# Every channel that Firefox opens, of the page, its workers and its own.
REQUESTED = """
if (!window.kestrawn_requested) {
    const requested = window.kestrawn_requested = [];
    // The address as the page asked for it: its origin, path and query.
    Services.obs.addObserver(channel => {
        const address = channel.QueryInterface(Ci.nsIChannel).URI;
        requested.push(address.prePath + address.pathQueryRef);
    }, 'http-on-opening-request');
}
"""

# What only the tab's own process can do, with Firefox's privileges: an
# input method's text and keys (nsITextInputProcessor, as Firefox's own tests
# make them), and what the accessibility tree names an element. Loaded, as a
# frame script, into the tab's every process; each answer goes back with its
# question's number.
IN_THE_TAB = r"""
let processor = null;
function input_method() {
    processor ??= Cc['@mozilla.org/text-input-processor;1'].createInstance(Ci.nsITextInputProcessor);
    if (!processor.beginInputTransactionForTests(content)) {
        throw new Error('another input method has the page');
    }
    return processor;
}
const acts = {
    insert_text([text]) {
        input_method().commitCompositionWith(text);
    },
    compose([text]) {
        const processor = input_method();
        processor.setPendingCompositionString(text);
        processor.appendClauseToPendingComposition(text.length, processor.ATTR_RAW_CLAUSE);
        processor.setCaretInPendingComposition(text.length);
        processor.flushPendingComposition();
    },
    raw_key([key, code, keyCode]) {
        const processor = input_method();
        const event = new content.KeyboardEvent('', { key, code, keyCode });
        processor.keydown(event);
        processor.keyup(event);
    },
    accessible_name([selector]) {
        const service = Cc['@mozilla.org/accessibilityService;1'].getService(Ci.nsIAccessibilityService);
        const accessible = service.getAccessibleFor(content.document.querySelector(selector));
        // The service, started by the first question, builds the tree as
        // the page is next drawn: until then there is no answer.
        return accessible ? [accessible.name ?? ''] : [];
    },
};
addMessageListener('kestrawn:act', ({ data: { number, act, given } }) => {
    let answer;
    try {
        answer = { number, value: acts[act](given) ?? null };
    } catch (error) {
        answer = { number, error: String(error) };
    }
    sendAsyncMessage('kestrawn:acted', answer);
});
"""

FRAME_SCRIPT = """
window.messageManager.loadFrameScript('data:,' + encodeURIComponent(arguments[0]), true);
"""

IN_THE_TAB_ASK = """
const [number, act, given] = arguments;
const manager = gBrowser.selectedBrowser.messageManager;
return new Promise((resolve, reject) => {
    const answered = ({ data }) => {
        if (data.number === number) {
            manager.removeMessageListener('kestrawn:acted', answered);
            data.error === undefined ? resolve(data.value) : reject(new Error(data.error));
        }
    };
    manager.addMessageListener('kestrawn:acted', answered);
    manager.sendAsyncMessage('kestrawn:act', { number, act, given });
});
"""


class FirefoxPlayer(Player):
    engine = "firefox"
    cannot = {
        "installability": "Firefox for the desktop installs no web apps, and says nothing of a manifest",
    }

    def __init__(self, node_modules):
        self.scratch = tempfile.mkdtemp(prefix="kestrawn-firefox-")
        profile = os.path.join(self.scratch, "profile")
        self.download_folder = os.path.join(self.scratch, "downloads")
        os.mkdir(profile)
        os.mkdir(self.download_folder)
        firefox = shutil.which("firefox-esr") or "/usr/bin/firefox-esr"
        try:
            self.bridge = Bridge(node_modules, firefox, profile, dict(PREFS, **{"browser.download.dir":
                                                                                self.download_folder}),
                                 os.path.join(self.scratch, "bridge.log"))
        except Exception:
            shutil.rmtree(self.scratch, ignore_errors=True)
            raise
        self.context = self.bridge.ready["context"]
        self.injected = None
        self.left = 0
        self.asked = 0
        try:
            self.version = self.chrome("return AppConstants.MOZ_APP_VERSION_DISPLAY;")
            self.chrome(REQUESTED)
            self.chrome(FRAME_SCRIPT, IN_THE_TAB)
        except Exception:
            self.quit()
            raise

    def quit(self):
        try:
            self.bridge.request("quit")
        except RuntimeError:
            pass
        self.bridge.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def installability(self):
        raise Inexpressible(self.cannot["installability"])

    # ---- scripts -------------------------------------------------------------

    def call(self, declaration, arguments, context=None):
        answer = self.bridge.request("call", context=context or self.context, function=declaration,
                                     arguments=json.dumps(list(arguments)))
        return None if answer is None else json.loads(answer)

    def chrome(self, script, *arguments):
        """`script`, as run() runs it, in Firefox's own window."""
        return self.call(RUN % script, arguments, context="chrome")

    def in_the_tab(self, act, *given):
        """An act of IN_THE_TAB's, done in the tab's process."""
        self.asked += 1
        return self.chrome(IN_THE_TAB_ASK, self.asked, act, given)

    def tab(self, **settings):
        """Sets what Firefox's developer tools set on the tab's browsing
        context to emulate a device, on this one and on every one that
        takes its place."""
        self.chrome(TAB, settings)

    def redrawn(self):
        self.run_async("const done = arguments[arguments.length - 1];"
                       "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    # ---- the device ----------------------------------------------------------

    def screen(self, width, height, phone):
        self.bridge.bidi("emulation.setUserAgentOverride", userAgent=PHONE_AGENT if phone else None)
        self.bridge.bidi("browsingContext.setViewport", context=self.context,
                         viewport={"width": width, "height": height}, devicePixelRatio=2 if phone else 1)
        # As Firefox's responsive design mode makes a phone of a tab: touch
        # events on (from the next page on), a coarse pointer, touch points,
        # and the page's viewport tag heeded.
        self.tab(inRDMPane=phone, touchEventsOverride="enabled" if phone else "none", maxTouchPoints=5 if phone else 0,
                 prefersColorSchemeOverride="none", forcedColorsOverride="none")
        self.text_size(16)

    def scheme(self, scheme):
        self.tab(prefersColorSchemeOverride=scheme)
        self.redrawn()

    def forced_colours(self, active):
        self.tab(forcedColorsOverride="active" if active else "none")
        self.redrawn()

    def text_size(self, pixels):
        self.chrome("Services.prefs.setIntPref('font.size.variable.x-western', arguments[0]);", pixels)

    def before_each_page(self, source):
        if self.injected:
            self.bridge.bidi("script.removePreloadScript", script=self.injected)
        self.injected = self.bridge.bidi("script.addPreloadScript",
                                         functionDeclaration="function () {\n%s\n}" % source)["script"]

    # ---- the page ------------------------------------------------------------

    def navigated(self, method, **params):
        # BiDi fails a navigation that ends on Firefox's error page (no
        # network, nothing listening), which is where the address bar leaves
        # a player: the body does too, as the other engines' drivers do.
        try:
            self.bridge.bidi(method, context=self.context, wait="complete", **params)
        except RuntimeError:
            if not self.run("return document.documentURI.startsWith('about:neterror')"):
                raise

    def open(self, url):
        self.navigated("browsingContext.navigate", url=url)

    def reload(self):
        self.navigated("browsingContext.reload")

    def traverse(self, delta):
        # Firefox may show the page from its back-forward cache, with no
        # load: the wait is for another document than this one, whole.
        self.left += 1
        self.run("window.kestrawn_left = arguments[0];", self.left)
        self.bridge.bidi("browsingContext.traverseHistory", context=self.context, delta=delta)
        self.wait_for("the page of the history", lambda: self.run(
            "return window.kestrawn_left !== arguments[0] && document.readyState === 'complete';", self.left))

    def back(self):
        self.traverse(-1)

    def forward(self):
        self.traverse(1)

    def run(self, script, *arguments):
        return self.call(RUN % script, arguments)

    def run_async(self, script, *arguments):
        return self.call(RUN_ASYNC % script, arguments)

    def screenshot(self, path):
        picture = self.bridge.bidi("browsingContext.captureScreenshot", context=self.context)["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(picture))

    # ---- the player's acts ---------------------------------------------------

    def act(self, *sources):
        self.bridge.bidi("input.performActions", context=self.context, actions=list(sources))

    def keys(self, text):
        presses = []
        for character in text:
            key = KEYS.get(character, character)
            presses += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.act({"type": "key", "id": "keyboard", "actions": presses})

    def control(self, letter):
        self.act({"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": letter},
            {"type": "keyUp", "value": letter}, {"type": "keyUp", "value": CONTROL}]})

    def shift_tab(self):
        self.act({"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": SHIFT}, {"type": "keyDown", "value": KEYS["\t"]},
            {"type": "keyUp", "value": KEYS["\t"]}, {"type": "keyUp", "value": SHIFT}]})

    def paste(self, text):
        # A paste event made in the page carries no data in Firefox: the
        # text goes on the clipboard, and Ctrl+V pastes it as a player does.
        self.chrome("Cc['@mozilla.org/widget/clipboardhelper;1'].getService(Ci.nsIClipboardHelper)"
                    ".copyString(arguments[0]);", text)
        self.control("v")

    def insert_text(self, text):
        self.in_the_tab("insert_text", text)

    def compose(self, text):
        self.in_the_tab("compose", text)

    def raw_key(self, key, code, key_code, text=None):
        self.in_the_tab("raw_key", key, code, key_code, text)

    def press(self, selector, pointer):
        x, y = self.middle_of(selector)
        self.act({"type": "pointer", "id": pointer, "parameters": {"pointerType": pointer}, "actions": [
            {"type": "pointerMove", "x": int(x), "y": int(y)},
            {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def tap(self, selector):
        self.press(selector, "touch")

    def click(self, selector):
        self.press(selector, "mouse")

    # ---- the network and the browser's storage --------------------------------

    def empty_caches(self):
        """The HTTP cache, and the caches of pictures, style sheets and
        scripts made from it, emptied (not what a service worker keeps)."""
        self.chrome("return new Promise(done => Services.clearData.deleteData("
                    "Ci.nsIClearDataService.CLEAR_ALL_CACHES, { onDataDeleted: done }));")

    def offline(self, gone):
        self.empty_caches()
        self.bridge.bidi("emulation.setNetworkConditions", networkConditions={"type": "offline"} if gone else None)

    def storage_quota(self, origin, size):
        # Gecko limits every site to the whole of temporary storage, or a
        # fifth of it, whichever is more, up to 10 MB: a whole as small as
        # `size` limits this site to it. The limit is read as the storage
        # starts again, which the testing pref lets a script ask for.
        self.chrome(
            "Services.prefs.setBoolPref('dom.quotaManager.testing', true);"
            "if (arguments[0] === null) {"
            "    Services.prefs.clearUserPref('dom.quotaManager.temporaryStorage.fixedLimit');"
            "} else {"
            "    Services.prefs.setIntPref('dom.quotaManager.temporaryStorage.fixedLimit',"
            "                              Math.ceil(arguments[0] / 1024));"
            "}"
            "return new Promise((done, failed) => {"
            "    Services.qms.reset().callback = request => request.resultCode === Cr.NS_OK ? done()"
            "        : failed(new Error(`the storage did not start again: ${request.resultCode}`));"
            "});", size)

    def forget(self, origin):
        self.empty_caches()
        self.chrome(
            "const principal = Services.scriptSecurityManager.createContentPrincipal("
            "    Services.io.newURI(arguments[0]), {});"
            "return new Promise(done => Services.clearData.deleteDataFromPrincipal("
            "    principal, true, Ci.nsIClearDataService.CLEAR_ALL, { onDataDeleted: done }));", origin)

    def downloads(self):
        return self.download_folder

    def download_finished(self, path):
        # Firefox reserves the file's name with an empty file, writes into a
        # .part file of a name of its own beside it, and moves that over the
        # name at the end: while the download runs the name is there, empty.
        partial = [name for name in os.listdir(self.download_folder) if name.endswith(".part")]
        return not partial and os.path.exists(path) and os.path.getsize(path) > 0

    def requested(self):
        # BiDi tells of the page's requests, however they are answered, but
        # not of its worker's script, nor of its worker's own fetches, nor of
        # the browser's own: every channel that Firefox opens does. BiDi adds
        # what opens no HTTP channel (data:, blob:).
        told = self.bridge.request("requested")
        opened = self.chrome("return window.kestrawn_requested.splice(0);")
        return opened + [url for url in told if not url.startswith(("http:", "https:"))]

    def accessible_name(self, selector):
        found = []

        def name():
            found[:] = self.in_the_tab("accessible_name", selector)
            return found
        self.wait_for(f"{selector} in the accessibility tree", name)
        return found[0]
