"""What the two bodies that Selenium drives share (chromium_player.py and
webkit_player.py): a classic WebDriver session in `self.browser`, whose
scripts, keys, clicks and screenshots are WebDriver's own."""

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from player import Player

# keys() spells Enter, Tab and Backspace as text does; WebDriver has keys of
# its own for them.
KEYS = {"\n": Keys.ENTER, "\t": Keys.TAB, "\b": Keys.BACKSPACE}

# A paste event with the clipboard's text, as Ctrl+V's would be: long text
# is not typed key by key, which would take minutes.
PASTE = """
const data = new DataTransfer();
data.setData('text/plain', arguments[0]);
document.activeElement.dispatchEvent(
    new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
"""


class SeleniumPlayer(Player):
    browser = None  # the session, which the body starts

    def run(self, script, *arguments):
        return self.browser.execute_script(script, *arguments)

    def run_async(self, script, *arguments):
        return self.browser.execute_async_script(script, *arguments)

    def title(self):
        return self.browser.title

    def screenshot(self, path):
        self.browser.save_screenshot(path)

    def keys(self, text):
        # A keyboard's keys, where the focus and its caret are (typing into an
        # element would put the caret at its end first).
        ActionChains(self.browser).send_keys("".join(KEYS.get(character, character) for character in text)).perform()

    def control(self, letter):
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys(letter).key_up(Keys.CONTROL).perform()

    def shift_tab(self):
        ActionChains(self.browser).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def paste(self, text):
        self.run(PASTE, text)

    def click(self, selector):
        self.browser.find_element(By.CSS_SELECTOR, selector).click()
