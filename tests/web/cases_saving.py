"""Save story: everything told so far, in a text file, with the player's
guesses as a terminal shows them and the rule between two games."""

import os

from native import story_pieces, terminal_text
from page_case import PageCase
from page_texts import SECRET_417, SECRET_420


class SavingCases(PageCase):
    def test_the_saved_story_is_the_story_as_told(self):
        for view in ["reading", "terminal"]:
            with self.subTest(view):
                self.player.as_phone() if view == "reading" else self.player.as_desktop()
                path = os.path.join(self.player.downloads(), "kestrawn-story.txt")
                if os.path.exists(path):
                    os.remove(path)
                self.load([SECRET_417, SECRET_420])
                self.assertEqual(self.view(), view)
                self.play([("line", "500"), ("line", "\u2665 417")])
                self.wait_for_end(1)
                self.player.start_the_next_game()
                self.play([("line", "420")])
                self.wait_for_end(2)
                self.player.tap("#save") if view == "reading" else self.player.click("#save")
                self.player.wait_for("the saved story", lambda: self.player.download_finished(path))
                with open(path, "rb") as saved:
                    story = saved.read()
                os.remove(path)
                first = terminal_text(story_pieces(SECRET_417, ["500\n", "\u2665 417\n"]))
                second = terminal_text(story_pieces(SECRET_420, ["420\n"]))
                rule = "\n\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500\n\n"
                self.assertEqual(story, (first + rule + second).encode())
