"""The story as a screen reader is told it: one live region, which tells
each of the game's passages once, as written, in either view and across a
switch between them; the status line, which tells none of the story; and the
answer field's name, which says what to type."""

from native import paragraphs
from page_case import PageCase
from page_texts import SECRET_417, SECRET_420

# Each live region (by role or aria-live), with its passages and its text.
LIVE_REGIONS = """
return Array.from(document.querySelectorAll(
        '[aria-live]:not([aria-live="off"]), [role="log"], [role="status"], [role="alert"]'),
    region => [region.id || region.className, Array.from(region.querySelectorAll('p'), p => p.textContent),
               region.textContent]);
"""


class ScreenReaderCases(PageCase):
    def test_the_story_log_is_what_a_screen_reader_reads(self):
        self.load([SECRET_417])
        self.play([("line", "500"), ("line", "417")])
        self.wait_for_end()
        writes = self.assert_same_as_native(SECRET_417, b"500\n417\n")
        role = self.player.run("const log = document.getElementById('story');"
                               "return [log.getAttribute('role'), log.getAttribute('aria-live')];")
        self.assertEqual(role, ["log", "polite"])
        self.assertEqual(self.player.story_log(), paragraphs(writes))

    def test_a_screen_reader_is_told_each_passage_once_in_either_view(self):
        # One live region tells the story, in both views and across a switch
        # between them: each of the game's writes once, as it was written; the
        # status line, the other live region, tells none of the story.
        for phone in [True, False]:
            with self.subTest("reading view first" if phone else "terminal view first"):
                self.player.as_phone() if phone else self.player.as_desktop()
                self.load([SECRET_417])
                self.play([("line", "500")])
                self.wait_for_reads(2)
                self.player.switch_view()
                self.play([("line", "0")])
                self.wait_for_reads(3)
                self.player.switch_view()
                self.play([("line", "417")])
                self.wait_for_end()
                writes = self.assert_same_as_native(SECRET_417, b"500\n0\n417\n")
                regions = self.player.run(LIVE_REGIONS)
                self.assertEqual([name for name, _, _ in regions], ["story", "status"])
                self.assertEqual(regions[0][1], paragraphs(writes), "the screen reader is told another story")
                told_by_status = [passage for passage in paragraphs(writes) if passage[:30] in regions[1][2]]
                self.assertEqual(told_by_status, [], "the status line tells the story")

    def test_a_new_game_is_told_as_one(self):
        # Between two games the live region says that a new game begins, once,
        # and then tells the new game's passages.
        self.load([SECRET_417, SECRET_420])
        self.play([("line", "417")])
        self.wait_for_end(1)
        self.player.start_the_next_game()
        self.play([("line", "420")])
        self.wait_for_end(2)
        first = paragraphs(self.assert_same_as_native(SECRET_417, b"417\n", game=0))
        second = paragraphs(self.assert_same_as_native(SECRET_420, b"420\n", game=1))
        self.assertEqual(self.player.story_log(), first + ["A new game begins."] + second)

    def test_the_answer_field_says_what_to_type(self):
        self.load([SECRET_417])
        self.assertIn("type a number", self.player.accessible_name("#answer"),
                      "the field's name does not say what to type")
