"""The page in a real browser, as a player's device plays it: every game the
native game's, byte for byte and write for write, for the same input and the
same secret, whatever the keys; both views, on a phone and a wide screen;
offline after one visit and through a new release; its colours, the saved
story, what a screen reader is told, and what axe-core finds in every state.
The cases are written once, in cases_*.py, against a player's acts
(player.py), and played in one engine:

    page_test.py --engine chromium|firefox|webkit --site DIR --source DIR
                 --native-game PROGRAM --getrandom-rig RIG --node-modules DIR
                 [--screenshots DIR] [--part K/N] [--cannot FILE]
                 [CASE...]

Blink is Debian's headless Chromium (chromium_player.py), Gecko its Firefox
ESR over WebDriver BiDi (firefox_player.py, through puppeteer-core from
--node-modules, where axe-core is too, which every engine's cases put into
the page), WebKit its WebKitGTK under Xvfb (webkit_player.py). The site
is served from 127.0.0.1 on a free port, as a static host serves it. The
secret is fixed as the getrandom rig fixes the native game's (page_texts.py's
RECORDER), and the native game's writes are counted by strace.

--part K/N plays the K-th of N slices of the cases, from 0, taken theme by
theme, so that ctest plays the parts side by side, each in browsers of its
own. CASE names
cases (test_...) to play alone. A case that needs an act the engine's driver
cannot perform is skipped, and named at the end with the reason (and in the
file that --cannot names).
"""

import argparse
import sys
import unittest

import page_case
from cases_accessibility import AccessibilityCases
from cases_colours import ColourCases
from cases_editing import EditingCases
from cases_failing import FailingCases
from cases_offline import OfflineCases
from cases_phones import PhoneCases
from cases_place import PlaceCases
from cases_returning import ReturningCases
from cases_saving import SavingCases
from cases_screen_reader import ScreenReaderCases
from cases_views import ViewCases

THEMES = [EditingCases, ViewCases, PhoneCases, PlaceCases, OfflineCases, SavingCases, ColourCases, AccessibilityCases,
          ScreenReaderCases, ReturningCases, FailingCases]


def all_cases():
    """Every case, as (name, class), in name order."""
    loader = unittest.TestLoader()
    return sorted((name, theme) for theme in THEMES for name in loader.getTestCaseNames(theme))


class StopWhenNothingPlays(unittest.TextTestResult):
    """A run that stops once its first few cases have all failed: a page
    that cannot even start fails every case in the same way, and each would
    wait out its patience before it said so."""

    FIRST = 3

    def __init__(self, *arguments, **keywords):
        super().__init__(*arguments, **keywords)
        self.cases_ended = 0
        self.cases_failed = 0
        self.case_failed = False

    def startTest(self, test):
        self.case_failed = False
        super().startTest(test)

    def addError(self, test, err):
        self.case_failed = True
        super().addError(test, err)

    def addFailure(self, test, err):
        self.case_failed = True
        super().addFailure(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None and not issubclass(err[0], unittest.SkipTest):
            self.case_failed = True
        super().addSubTest(test, subtest, err)

    def stopTest(self, test):
        super().stopTest(test)
        self.cases_ended += 1
        self.cases_failed += self.case_failed
        if self.cases_ended == self.FIRST and self.cases_failed == self.FIRST:
            self.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, choices=["chromium", "firefox", "webkit"])
    parser.add_argument("--site", required=True)
    parser.add_argument("--source", required=True, help="the repository, for the build's scripts")
    parser.add_argument("--native-game", required=True)
    parser.add_argument("--getrandom-rig", required=True)
    parser.add_argument("--node-modules", required=True,
                        help="where the test tools are installed: axe-core, and puppeteer-core for Firefox")
    parser.add_argument("--screenshots")
    parser.add_argument("--part", help="K/N: only the K-th of N slices of the cases, theme by theme, from 0")
    parser.add_argument("--cannot", help="a file to write the cases that the engine cannot play to, with why")
    parser.add_argument("cases", nargs="*", help="the cases to play, by name (all, unless named)")
    options = parser.parse_args()
    page_case.configure(options.engine, options.site, options.native_game, options.getrandom_rig,
                        options.screenshots, options.node_modules)
    page_case.settings["source"] = options.source

    cases = all_cases()
    unknown = set(options.cases) - {name for name, _ in cases}
    if unknown:
        sys.exit(f"page_test: no case {', '.join(sorted(unknown))}")
    if options.cases:
        cases = [(name, theme) for name, theme in cases if name in options.cases]
    # Each class's cases one after another, so that each class starts its
    # browser once; and a part is a slice of them, so that few classes start
    # a browser in more than one part (a browser's start is much of what a
    # part costs the processors).
    cases.sort(key=lambda case: (THEMES.index(case[1]), case[0]))
    if options.part:
        part, parts = (int(number) for number in options.part.split("/"))
        if not 0 <= part < parts:
            sys.exit(f"page_test: no part {options.part}: K/N takes K from 0 to N - 1")
        cases = cases[len(cases) * part // parts:len(cases) * (part + 1) // parts]
    suite = unittest.TestSuite(theme(name) for name, theme in cases)
    result = unittest.TextTestRunner(verbosity=2, resultclass=StopWhenNothingPlays).run(suite)
    if result.shouldStop:
        print(f"\npage_test: stopped after the first {StopWhenNothingPlays.FIRST} cases all failed: the page most"
              " likely cannot start; the others were not played")
    cannot = [f"{case.id().split('.', 1)[1]}: {options.engine} cannot: {reason}\n" for case, reason in result.skipped]
    if cannot:
        print(f"\nCases (or parts of them) that {options.engine} cannot play:")
        print("".join("  " + line for line in cannot), end="")
    if options.cannot:
        with open(options.cannot, "w", encoding="utf-8") as file:
            file.writelines(cannot)
    sys.exit(0 if result.wasSuccessful() and cases else 1)


if __name__ == "__main__":
    main()
