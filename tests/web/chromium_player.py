"""The player's device in Blink: Debian's headless Chromium, driven by
chromedriver through Selenium, and by the DevTools protocol for what
WebDriver has no word for (a phone's screen and touch, an input method, the
colour scheme, the network, the accessibility tree).

Needs Debian's chromium, chromium-driver and python3-selenium."""

import json
import os
import shutil
import subprocess
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from selenium_player import SeleniumPlayer
from player import PATIENCE, PHONE_AGENT


class ChromiumPlayer(SeleniumPlayer):
    engine = "chromium"
    cannot = {}

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="kestrawn-chromium-")
        self.download_folder = os.path.join(self.profile, "downloads")
        os.mkdir(self.download_folder)
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        chrome = webdriver.ChromeOptions()
        chrome.binary_location = binary
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
                 "--window-size=1000,800", f"--user-data-dir={self.profile}"]
        # Chromium's sandbox cannot start as root.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            chrome.add_argument(flag)
        chrome.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        try:
            self.browser = webdriver.Chrome(service=service, options=chrome)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.browser.set_page_load_timeout(PATIENCE)
        self.browser.set_script_timeout(PATIENCE)
        self.version = self.browser.capabilities.get("browserVersion") or subprocess.run(
            [binary, "--version"], capture_output=True, text=True).stdout.strip()
        self.desktop_agent = self.browser.execute_script("return navigator.userAgent")
        self.injected = None
        self.media = {}
        self.cdp("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.download_folder})

    def cdp(self, command, arguments=None):
        return self.browser.execute_cdp_cmd(command, arguments or {})

    def quit(self):
        self.browser.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the device ----------------------------------------------------------

    def screen(self, width, height, phone):
        self.cdp("Emulation.setUserAgentOverride", {"userAgent": PHONE_AGENT if phone else self.desktop_agent})
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": 2 if phone else 1, "mobile": phone})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": phone, "maxTouchPoints": 5 if phone else 1})
        self.media = {}
        self.emulate_media()
        self.cdp("Page.setFontSizes", {"fontSizes": {"standard": 16}})

    def emulate_media(self):
        self.cdp("Emulation.setEmulatedMedia",
                 {"features": [{"name": name, "value": value} for name, value in self.media.items()]})
        # The page redrawn in it.
        self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def scheme(self, scheme):
        self.media["prefers-color-scheme"] = scheme
        self.emulate_media()

    def forced_colours(self, active):
        self.media["forced-colors"] = "active" if active else "none"
        self.emulate_media()

    def text_size(self, pixels):
        self.cdp("Page.setFontSizes", {"fontSizes": {"standard": pixels}})

    def before_each_page(self, source):
        if self.injected:
            self.cdp("Page.removeScriptToEvaluateOnNewDocument", {"identifier": self.injected})
        self.injected = self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": source})["identifier"]

    # ---- the page ------------------------------------------------------------

    def open(self, url):
        self.browser.get(url)

    def reload(self):
        self.browser.refresh()

    def back(self):
        self.browser.back()

    def forward(self):
        self.browser.forward()

    # ---- the player's acts ---------------------------------------------------

    def tap(self, selector):
        x, y = self.middle_of(selector)
        point = [{"x": x, "y": y}]
        self.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def keys(self, text):
        # chromedriver types only characters of the Basic Multilingual Plane:
        # one beyond it (an emoji) comes as a keyboard's emoji key gives it,
        # committed whole.
        run = ""
        for character in text:
            if ord(character) > 0xFFFF:
                if run:
                    super().keys(run)
                    run = ""
                self.insert_text(character)
            else:
                run += character
        if run:
            super().keys(run)

    def insert_text(self, text):
        self.cdp("Input.insertText", {"text": text})

    def compose(self, text):
        self.cdp("Input.imeSetComposition",
                 {"text": text, "selectionStart": len(text), "selectionEnd": len(text)})

    def raw_key(self, key, code, key_code, text=None):
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.cdp("Input.dispatchKeyEvent", down)
        self.cdp("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                            "windowsVirtualKeyCode": key_code})

    # ---- the network and the browser's storage --------------------------------

    def offline(self, gone):
        self.cdp("Network.enable")
        self.cdp("Network.clearBrowserCache")
        self.cdp("Network.emulateNetworkConditions",
                 {"offline": gone, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})

    def storage_quota(self, origin, size):
        self.cdp("Storage.overrideQuotaForOrigin", {"origin": origin} if size is None
                 else {"origin": origin, "quotaSize": size})

    def forget(self, origin):
        self.cdp("Network.clearBrowserCache")
        self.cdp("Storage.clearDataForOrigin", {"origin": origin, "storageTypes": "all"})

    def downloads(self):
        return self.download_folder

    def download_finished(self, path):
        # Chromium first reserves the file's name with an empty file, writes
        # into a .crdownload beside it and renames that over the name at the
        # end. So the name alone says nothing: the story is never empty, and
        # a download still running leaves its partial file in the folder.
        partial = [name for name in os.listdir(self.download_folder) if name.endswith(".crdownload")]
        return not partial and os.path.exists(path) and os.path.getsize(path) > 0

    def accessible_name(self, selector):
        element = self.cdp("Runtime.evaluate", {"expression": f"document.querySelector({json.dumps(selector)})"})
        nodes = self.cdp("Accessibility.getPartialAXTree",
                         {"objectId": element["result"]["objectId"], "fetchRelatives": False})["nodes"]
        return nodes[0]["name"]["value"]

    def installability(self):
        errors = self.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
        return errors, self.cdp("Page.getAppManifest").get("errors")

    def requested(self):
        """Every URL the browser has asked for since the last call."""
        asked = []
        for entry in self.browser.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                asked.append(message["params"]["request"]["url"])
        return asked
