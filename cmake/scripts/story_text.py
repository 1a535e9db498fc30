"""Writes every text of the story as UTF-8, so that the page's font can be cut
down to the characters the story uses.

    story_text.py SCRIPT OUTPUT

SCRIPT is game/script.hpp: each string literal in it is read as C++ reads it
(its escapes, \\xHH included, are bytes) and the literals' bytes, decoded as
UTF-8, go to OUTPUT one to a line.
"""

import ast
import re
import sys

LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def story_texts(source):
    """The string literals of a C++ source, each decoded from UTF-8."""
    texts = []
    for literal in LITERAL.findall(source):
        # A C++ narrow literal's escapes (\n, \", \\, \xHH) are a Python
        # bytes literal's; characters beyond ASCII stand for their UTF-8.
        escaped = literal.encode("utf-8").decode("ascii", "backslashreplace")
        escaped = re.sub(r"\\u([0-9a-fA-F]{4})|\\U([0-9a-fA-F]{8})",
                         lambda match: "".join(f"\\x{byte:02x}" for byte in
                                               chr(int(match[1] or match[2], 16)).encode("utf-8")), escaped)
        texts.append(ast.literal_eval("b" + escaped).decode("utf-8"))
    return texts


def main(script, output):
    with open(script, encoding="utf-8") as file:
        texts = story_texts(file.read())
    with open(output, "w", encoding="utf-8") as file:
        file.write("\n".join(texts) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
