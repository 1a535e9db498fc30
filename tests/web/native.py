"""The native game, as the page's game must equal it: its output for a
secret and an input, and the story it tells, as each view shows it.

Needs strace, and configure() with the native game and the getrandom rig
that fixes its secret."""

import os
import re
import subprocess
import tempfile

from page_texts import PROMPT

programs = {}


def configure(native_game, getrandom_rig):
    for path in (native_game, getrandom_rig):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is missing: build the dev preset's kestrawn and getrandom_rig first")
    programs.update(native_game=native_game, getrandom_rig=getrandom_rig)


def native_run(value, stdin):
    """The native game's standard output and its number of writes, for the
    secret `value` makes and the input bytes `stdin`."""
    with tempfile.TemporaryDirectory() as scratch:
        out_path = os.path.join(scratch, "out")
        trace_path = os.path.join(scratch, "trace")
        with open(out_path, "wb") as out:
            subprocess.run([programs['getrandom_rig'], "fill", str(value), "strace", "-qq", "-e", "trace=write",
                            "-o", trace_path, programs['native_game']], input=stdin, stdout=out, check=True)
        with open(out_path, "rb") as out:
            output = out.read()
        with open(trace_path, encoding="utf-8", errors="replace") as trace:
            writes = sum(1 for line in trace if line.startswith("write(1,"))
    return output, writes


def story_pieces(value, lines):
    """The story of the native game played with the secret `value` makes and
    these typed lines, each typed after the prompt that asks for it, as
    pieces (text, typed): what the game wrote, and each line as typed."""
    output, _ = native_run(value, "".join(lines).encode())
    told = output.decode().split(PROMPT)
    pieces = [(told[0], False)]
    for at, text in enumerate(told[1:]):
        pieces += [(PROMPT, False), (lines[at] if at < len(lines) else "", True), (text, False)]
    return pieces


def terminal_text(pieces):
    """The story as a terminal shows it: each typed line under its prompt."""
    return "".join(text for text, _ in pieces)


def terminal_rows(pieces, columns=80):
    """The story's rows in a terminal `columns` wide, which wraps a longer
    line onto the rows below it, each but the last full."""
    rows = []
    for line in terminal_text(pieces).rstrip("\n").split("\n"):
        rows += [line[at:at + columns] for at in range(0, len(line), columns)] or [""]
    return [row.rstrip() for row in rows]


# A line of the author's, as long as one they wrapped, that stops on a letter
# mid-sentence: they wrapped it and left out the space.
WRAPPED_WITHOUT_ITS_SPACE = re.compile(r"^([^\n]{59,}[^\W\d_])\n", re.MULTILINE)


def flowed_lines(pieces):
    """The story's lines by the flowed rule: in what the game wrote, a line
    that ends in a space joins the next, and so does a line wrapped without
    its space (with a space in place of its line feed); every other line feed
    ends a line. A typed line keeps its own, whatever it ends in."""
    return "".join(text if typed else WRAPPED_WITHOUT_ITS_SPACE.sub(r"\1 ", text).replace(" \n", " ")
                   for text, typed in pieces).split("\n")


def shown_in_a_terminal(line):
    """A typed line as a terminal shows it: a tab moves to the next stop."""
    shown = ""
    for character in line:
        shown += " " * (8 - len(shown) % 8) if character == "\t" else character
    return shown


def paragraphs(writes):
    """What the page's story log should hold for these writes: one paragraph
    per write, its lines trimmed and joined, blank writes left out."""
    result = []
    for write in writes:
        lines = [line.strip() for line in write.decode("utf-8").split("\n")]
        text = " ".join(line for line in lines if line)
        if text:
            result.append(text)
    return result
