"""The page on a phone: the story as text at the browser's own size, that
fits the narrowest screens; the one answer field, which a tap focuses and
whose keyboard types; the keyboard up, with the prompt still in sight; and a
first visit that fetches no terminal."""

from page_case import PageCase, Timeout, site_file
from page_texts import SECRET_417

# The reading view's lines, and whether any of them runs off the screen or
# cuts a word at its end.
FIT = """
const width = document.documentElement.clientWidth;
const lines = Array.from(document.querySelectorAll('#reading p'));
const cut = [];
for (const line of lines.filter(line => line.className === 'told')) {
    const text = line.firstChild;
    // A word that fits a line (any of the story's own) is never cut.
    for (const word of text.data.matchAll(/(?<!\\S)\\S{1,20}(?!\\S)/g)) {
        const range = document.createRange();
        range.setStart(text, word.index);
        range.setEnd(text, word.index + word[0].length);
        // (WebKit gives a word that begins a line an empty box at the end
        // of the line before, too: only boxes with a width hold its letters.)
        const rows = new Set(Array.from(range.getClientRects()).filter(box => box.width > 0)
            .map(box => Math.round(box.top)));
        if (rows.size > 1) {
            cut.push(word[0]);
        }
    }
}
return { width, scroll: document.documentElement.scrollWidth, cut,
         right: Math.max(...lines.map(line => line.getBoundingClientRect().right)),
         size: getComputedStyle(lines[0]).fontSize,
         field: getComputedStyle(document.getElementById('answer')).fontSize };
"""


class PhoneCases(PageCase):
    def test_a_phone_sized_screen_shows_whole_lines_and_its_keyboard_types(self):
        # A phone gets the story as text at the browser's own size: its
        # longest line wrapped onto the screen, nothing sideways.
        self.player.as_phone(360, 640)
        self.load([SECRET_417])
        self.assertEqual(self.view(), "reading")
        self.assertEqual(self.player.run("return document.documentElement.clientWidth"), 360)
        # A tap on the story gives the answer field the focus, which is what
        # brings up a phone's keyboard; what that keyboard types arrives.
        self.player.blur()
        self.player.tap("#reading")
        self.assertEqual(self.player.focused(), "answer", "a tap does not focus the answer field")
        self.assertEqual(self.player.run("return document.getElementById('answer').inputMode"), "text")
        self.player.keys("417\n")
        self.wait_for_end()
        writes = self.assert_same_as_native(SECRET_417, b"417\n")
        longest = max((line for write in writes for line in write.decode().split("\n")), key=len)
        seen = self.player.run(
            """
            const longest = arguments[0].trimEnd();
            const width = document.documentElement.clientWidth;
            const line = Array.from(document.querySelectorAll('#reading p'))
                .find(line => line.textContent.includes(longest));
            const box = line?.getBoundingClientRect();
            return { width, scroll: document.documentElement.scrollWidth, found: !!line,
                     left: box?.left, right: box?.right };
            """, longest)
        self.screenshot("phone")
        self.assertLessEqual(seen["scroll"], seen["width"], "the page scrolls sideways")
        self.assertTrue(seen["found"], "the longest line is not in the story")
        self.assertGreaterEqual(seen["left"], 0)
        self.assertLessEqual(seen["right"], seen["width"], "the longest line runs off the screen")

    def test_a_phone_s_keyboard_types_as_an_input_method_does(self):
        # Text committed as an on-screen keyboard commits it, and its Enter.
        self.player.as_phone(360, 640)
        self.load([SECRET_417])
        self.player.tap("#reading")
        self.player.insert_text("417")
        self.player.raw_key("Enter", "Enter", 13, "\r")
        self.wait_for_end()
        self.assert_same_as_native(SECRET_417, b"417\n")

    def test_the_reading_view_fits_the_narrowest_screens(self):
        # At the browser's own size (16 px, and 20 px when a player sets it
        # larger), nothing scrolls sideways and no word is cut at a line's
        # end; a 300-digit guess, and its echo, break where they must.
        for width, size in [(320, 16), (360, 16), (320, 20)]:
            with self.subTest(f"{width} px wide, text at {size} px"):
                self.player.as_phone(width, 640)
                if size != 16:
                    self.player.text_size(size)
                self.load([SECRET_417])
                self.assertEqual(self.player.run("return document.documentElement.clientWidth"), width)
                self.play([("line", "5" * 300)])
                self.wait_for_end()
                seen = self.player.run(FIT)
                self.assertLessEqual(seen["scroll"], seen["width"], "the page scrolls sideways")
                self.assertLessEqual(seen["right"], seen["width"], "a line runs off the screen")
                self.assertEqual(seen["cut"], [], "words are cut at the line's end")
                self.assertEqual(seen["size"], f"{size}px", "the story is not at the browser's own size")
                self.assertGreaterEqual(float(seen["field"][:-2]), 16)
                self.screenshot(f"phone-{width}-{size}")

    def test_the_answer_field_is_a_phone_s(self):
        # Its attributes, its size, and the focus (so the keyboard) after a
        # tap on the story, on a control and on Play again, in both views.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.player.as_phone()
                self.load([SECRET_417])
                if view == "terminal":
                    self.player.switch_view()
                attributes = self.player.run(
                    "const field = document.getElementById('answer');"
                    "return Object.fromEntries(arguments[0].map(name => [name, field.getAttribute(name)]));",
                    ["type", "autocapitalize", "autocorrect", "autocomplete", "spellcheck", "enterkeyhint"])
                self.assertEqual(attributes, {"type": "text", "autocapitalize": "off", "autocorrect": "off",
                                              "autocomplete": "off", "spellcheck": "false",
                                              "enterkeyhint": "send"})
                size = self.player.run(
                    "return parseFloat(getComputedStyle(document.getElementById('answer')).fontSize)")
                self.assertGreaterEqual(size, 16, "a phone zooms in on a field under 16 px")
                for target in ["#story-box", "#save", "#switch-view", "#switch-view"]:
                    self.player.blur()
                    self.player.tap(target)
                    self.assertEqual(self.player.focused(), "answer",
                                     f"a tap on {target} leaves the field without focus")
                    self.player.wait_for("the view shown", self.player.switch_enabled)
                self.play([("line", "417")])
                self.wait_for_end()
                self.player.tap("#again")
                self.wait_for_reads(2)
                self.assertEqual(self.player.focused(), "answer", "after Play again the field has no focus")
                self.player.blur()
                self.player.tap("#story-box")
                self.assertEqual(self.player.focused(), "answer")

    def test_the_keyboard_up_keeps_the_prompt_and_the_field_in_sight(self):
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.player.as_phone(360, 740)
                self.load([SECRET_417])
                if view == "terminal":
                    self.player.switch_view()
                self.player.tap("#story-box")
                self.play([("line", "500"), ("line", "0")])
                self.wait_for_reads(3)
                # The keyboard takes half of the screen.
                self.player.screen(360, 370, phone=True)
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
                    self.player.wait_for("the prompt and the field in sight",
                                         lambda: self.player.run("return visualViewport.height < 400")
                                         and in_sight(self.player.run(where)))
                except Timeout:
                    pass
                seen = self.player.run(where)
                self.screenshot(f"phone-keyboard-{view}")
                for what in ["prompt", "field"]:
                    self.assertGreaterEqual(seen[what][0], seen["top"], f"the {what} is above the screen: {seen}")
                    self.assertLessEqual(seen[what][1], seen["bottom"], f"the {what} is below the screen: {seen}")

    def test_a_phones_first_visit_does_not_fetch_the_terminal_before_its_first_prompt(self):
        # A worker kept by an earlier case would answer from its cache, and
        # nothing would be fetched: this visit must be a first one. The
        # worker, which the page registers after its first prompt and which
        # keeps the whole release, is held at the host until then.
        self.player.as_phone()
        self.player.forget(self.origin)
        self.site.host.sent.clear()
        worker = self.site.host.hold("/service_worker.js")
        try:
            self.load([SECRET_417])
            fetched = {path for path, _ in self.site.sent()}
        finally:
            worker.set()
        self.play([("line", "417")])
        self.wait_for_end()
        self.assertEqual(sorted(path for path in fetched if path.startswith(("/xterm.", "/terminal_view."))), [])
        self.assertIn("/" + site_file(self.site.folder, "kestrawn", ".wasm"), fetched)
