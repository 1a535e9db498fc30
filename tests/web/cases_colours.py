"""The page's colours: the story on the page's ground in the light and the
dark scheme, in each view, the terminal following a change of scheme after
it has opened; the browser's bars of the page's ground; and under forced
colours (Windows' high contrast), every text and every edge still seen.
(That every text is at 4.5:1 against its ground, in every state, view and
scheme, axe-core checks: cases_accessibility.py.)"""

from page_case import Inexpressible, PageCase, Timeout
from page_texts import SECRET_417, SECRET_420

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


# What has the focus (a link by its tag), and the ring it is drawn with.
FOCUS_RING = """
const element = document.activeElement;
const style = getComputedStyle(element);
return [element.id || element.tagName.toLowerCase(),
        { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor,
          ground: getComputedStyle(document.body).backgroundColor }];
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


class ColourCases(PageCase):
    def texts_on_screen(self):
        return self.player.run(TEXTS_AND_GROUNDS)

    def test_the_story_is_on_the_scheme_s_ground_in_both_views(self):
        # In the light and the dark scheme, mid-game, after an ending, in
        # each view, the story and the browser's bars are on the scheme's
        # ground; the terminal follows a change of scheme after it has
        # opened. The terminal is tall enough to show both games, and the
        # rule between them.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                if view == "reading":
                    self.player.as_phone()
                else:
                    self.player.screen(1000, 1800, phone=False)
                self.player.scheme("dark")
                self.load([SECRET_417, SECRET_420])
                self.assertEqual(self.view(), view)
                self.play([("line", "500"), ("line", "417")])
                self.wait_for_end(1)
                self.player.start_the_next_game()
                self.play([("line", "0"), ("keys", "42")])
                self.wait_for_reads(3)
                for scheme in ["light", "dark"]:
                    self.player.scheme(scheme)
                    texts = self.texts_on_screen()
                    kinds = {text["name"] for text in texts}
                    wanted = {"p.told", "p.typed", "input#answer"} if view == "reading" else set()
                    self.assertLessEqual(wanted | {"p#status", "button#switch-view", "a"}, kinds,
                                         "texts that should be on the screen are not")
                    for line in ["Kestrawn: a Tulpo Fanfic", "a new game", "what number", "42"]:
                        self.assertTrue([text for text in texts if line in text["text"]], f"no {line!r} on the screen")
                    grounds = {text["name"]: seen_colours(text)[1] for text in texts}
                    theme = self.player.run(
                        "return document.querySelector('meta[name=\"theme-color\"][media*=\"' + arguments[0]"
                        " + '\"]').content", scheme)
                    self.assertEqual(rgba("rgb(%d, %d, %d)" % tuple(bytes.fromhex(theme[1:]))),
                                     grounds["p#status"], f"the {scheme} theme colour is not the page's ground")
                    title = [seen_colours(text)[1] for text in texts if text["text"].startswith("Kestrawn: a Tulpo")]
                    self.assertEqual(title[0], grounds["p#status"], f"the story is not on the {scheme} ground")
                    self.screenshot(f"{view}-{scheme}")

    def test_forced_colours_keep_every_text_and_the_field_visible(self):
        # Windows' high contrast: the system's colours, every text a colour
        # other than its ground, and the field's and the buttons' edges seen.
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.player.as_phone() if view == "reading" else self.player.as_desktop()
                self.load([SECRET_417])
                self.play([("line", "500"), ("keys", "4")])
                self.wait_for_reads(2)
                self.player.forced_colours(True)
                self.assertTrue(self.player.run("return matchMedia('(forced-colors: active)').matches"),
                                "the page is not under forced colours")
                story = "p.told" if view == "reading" else "span"
                # The terminal draws what the game wrote a frame or more later.
                try:
                    self.player.wait_for("the story drawn",
                                         lambda: story in {text["name"] for text in self.texts_on_screen()})
                except Timeout:
                    pass
                texts = self.texts_on_screen()
                self.assertIn(story, {text["name"] for text in texts}, "no story on the screen")
                hidden = [(text["name"], text["text"]) for text in texts if contrast(text) < 3]
                self.assertEqual(hidden, [], "texts that can hardly be told from their ground")
                edges = self.player.run(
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
                self.screenshot(f"{view}-forced-colours")
                self.player.forced_colours(False)

    def test_every_control_shows_a_focus_ring(self):
        # Tab from the field through every control and the links, past the
        # last and round to the field again: whichever has the focus shows a
        # ring, of a colour other than the ground's, in both schemes and
        # under forced colours; the field too, however it got the focus.
        self.player.as_phone()
        self.load([SECRET_417])
        self.player.tap("#story-box")
        if not self.player.run("return document.hasFocus()"):
            raise Inexpressible("the browser's window does not have the system's focus, so nothing on the "
                                "page is drawn as focused")
        for scheme, forced in [("light", False), ("dark", False), ("dark", True)]:
            with self.subTest(f"{scheme}{', forced colours' if forced else ''}"):
                self.player.scheme(scheme)
                if forced:
                    self.player.forced_colours(True)
                rings = {}
                for _ in range(12):
                    self.player.keys("\t")
                    focused, ring = self.player.run(FOCUS_RING)
                    rings.setdefault(focused, ring)
                    if focused == "answer":
                        break
                self.player.forced_colours(False) if forced else None
                self.assertEqual(set(rings) - {"body"}, {"switch-view", "save", "answer", "a"},
                                 f"the Tab order is another: {rings}")
                for focused, ring in rings.items():
                    if focused == "body":
                        continue
                    with self.subTest(focused):
                        self.assertNotEqual(ring["style"], "none", f"no focus ring: {ring}")
                        self.assertGreaterEqual(ring["width"], 2, f"a focus ring too thin to see: {ring}")
                        self.assertNotEqual(rgba(ring["colour"])[:3], rgba(ring["ground"])[:3],
                                            f"a focus ring of the ground's colour: {ring}")
