"""The page in a real browser, as a player's device plays it: every game the
native game's, byte for byte and write for write, for the same input and the
same secret, whatever the keys; both views, on a phone and a wide screen;
offline after one visit and through a new release; its colours, the saved
story, what a screen reader is told, and what axe-core finds in every state.
The cases are written once, in cases_*.py, against a player's acts
(player.py), and played in one engine:

    page_test.py --engine chromium|firefox|webkit --site DIR --source DIR
                 --native-game PROGRAM --getrandom-rig RIG --node-modules DIR
                 [--screenshots DIR] [--theme THEME] [--part K/N]
                 [--cannot FILE] [CASE...]
    page_test.py --list-parts

Blink is Debian's headless Chromium (chromium_player.py), Gecko its Firefox
ESR over WebDriver BiDi (firefox_player.py, through puppeteer-core from
--node-modules, where axe-core is too, which every engine's cases put into
the page), WebKit its WebKitGTK under Xvfb (webkit_player.py). The site
is served from 127.0.0.1 on a free port, as a static host serves it. The
secret is fixed as the getrandom rig fixes the native game's (page_texts.py's
RECORDER), and the native game's writes are counted by strace.

--theme plays one theme's cases (a cases_THEME.py), and --part K/N the K-th,
from 0, of N parts of them (or of all the cases), cut to last about as long
as each other. --list-parts says the parts that ctest plays side by side,
each in browsers of its own: a theme each, the longest in parts, longest
first. CASE names cases (test_...) to play alone. A case that needs an act the engine's driver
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

# Longest first (in WebKit, the slowest engine), as ctest starts the parts
# the first time: a long part started last would be the whole run's end.
THEMES = [ReturningCases, OfflineCases, EditingCases, PlaceCases, FailingCases, ViewCases, AccessibilityCases,
          PhoneCases, ColourCases, ScreenReaderCases, SavingCases]
# The themes played in more than one part, and in how many: each would take
# about three times as long as the next longest, alone. Every offline case
# starts a browser of its own; the others' parts each start theirs once.
PARTS = {ReturningCases: 3, OfflineCases: 2}


def theme_name(theme):
    return theme.__module__.removeprefix("cases_")


def parts_of(cases, parts):
    """The part, from 0, that each of the cases is played in: the longest
    first (by page_case.lasting), each to the part that has the least to
    play so far, so that the parts last about as long as each other."""
    weight = {case: getattr(getattr(case[1], case[0]), "weight", 1) for case in cases}
    load = [0] * parts
    taken = {}
    for case in sorted(cases, key=lambda case: (-weight[case], case)):
        lightest = min(range(parts), key=lambda part: (load[part], part))
        taken[case] = lightest
        load[lightest] += weight[case]
    return [taken[case] for case in cases]


def list_parts():
    """The parts as ctest plays them, one to a line: a theme, and K/N when
    it is played in N parts."""
    for theme in THEMES:
        parts = PARTS.get(theme, 1)
        for part in range(parts):
            print(theme_name(theme) + (f" {part}/{parts}" if parts > 1 else ""))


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
    if sys.argv[1:] == ["--list-parts"]:
        list_parts()
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, choices=["chromium", "firefox", "webkit"])
    parser.add_argument("--site", required=True)
    parser.add_argument("--source", required=True, help="the repository, for the build's scripts")
    parser.add_argument("--native-game", required=True)
    parser.add_argument("--getrandom-rig", required=True)
    parser.add_argument("--node-modules", required=True,
                        help="where the test tools are installed: axe-core, and puppeteer-core for Firefox")
    parser.add_argument("--screenshots")
    parser.add_argument("--theme", choices=[theme_name(theme) for theme in THEMES],
                        help="only the cases of this theme (cases_THEME.py)")
    parser.add_argument("--part", help="K/N: only the K-th of N parts of the cases, from 0")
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
    if options.theme:
        cases = [(name, theme) for name, theme in cases if theme_name(theme) == options.theme]
    # Each class's cases one after another, so that each class starts its
    # browser once in a part.
    cases.sort(key=lambda case: (THEMES.index(case[1]), case[0]))
    if options.part:
        part, parts = (int(number) for number in options.part.split("/"))
        if not 0 <= part < parts:
            sys.exit(f"page_test: no part {options.part}: K/N takes K from 0 to N - 1")
        cases = [case for case, taken in zip(cases, parts_of(cases, parts)) if taken == part]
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
