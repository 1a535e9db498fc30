"""Writes the page's module that names the release of the game it plays.

    game_release.py DIR

The release is a hash of the game's own files in DIR (the page's modules,
before the build bundles them), kestrawn.js and kestrawn.wasm: the page
keeps a story in the tab with it, and plays a kept story on only when it is
its own game's (web/kept_story.js), so that two
releases of the game never play one game between them. The page's other
files may change without a new release of the game: a story kept by the page
before goes on in the new one.

Written to DIR/game_release.js, which the page imports.
"""

import argparse
import hashlib
import os

GAME_FILES = ("kestrawn.js", "kestrawn.wasm")
MODULE = "game_release.js"


def game_release(site):
    version = hashlib.sha256()
    for name in GAME_FILES:
        with open(os.path.join(site, name), "rb") as file:
            version.update(name.encode("utf-8") + b"\0" + hashlib.sha256(file.read()).digest())
    return version.hexdigest()[:20]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    arguments = parser.parse_args()
    with open(os.path.join(arguments.site, MODULE), "w", encoding="utf-8", newline="\n") as file:
        file.write("// The release of the game's own files (kestrawn.js and kestrawn.wasm), which\n"
                   "// the build writes here: a story kept in the tab by another release of the\n"
                   "// game is not played on by this one.\n"
                   f"export const game_release = '{game_release(arguments.site)}';\n")


if __name__ == "__main__":
    main()
