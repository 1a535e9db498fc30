// Flowed text (the rule of RFC 3676): a line that ends in a space before its
// line feed was wrapped by its writer and continues on the next line; every
// other line feed ends a line. The story's author typed the longer passages
// that way, so joining them gives each speech and narration back as one line
// that a reader's screen can wrap wherever it has room.
//
// The author also wrapped one line without its space: a line as long as a
// wrapped one (the author wrapped before 80 columns, and a line of theirs
// that long was wrapped) that stops on a letter, in the middle of its
// sentence, goes on in the next line too, with a space where its line feed
// was. The story's lines that end a sentence end in its punctuation, and
// its short lines (the title, the byline, THE END) are never that long.
//
// Pure computation: text in, whole lines out, nothing of the page.

// As long as a wrapped line of the author's: the shortest they wrapped is
// some 70 characters, and their longest that ends a line some 65 (the prompt,
// which ends in its question mark).
const wrapped_length = 60;
const ends_on_a_letter = /\p{L}$/u;

/// Lines as they arrive in pieces. `add` takes the next piece of text and
/// gives back the lines it completes, in order; `open` is the line begun and
/// not yet ended. Text that is not flowed (a line the player typed) keeps
/// every line feed it has, whatever ends its lines.
export class FlowedLines {
    constructor() {
        this.open = '';
        // Whether the physical line being read so far ends in a space: the
        // mark of a soft break, should a line feed come next.
        this.ends_in_space = false;
        // The physical line being read so far, as far as it tells a line
        // wrapped without its space: its length, and whether it stops on a
        // letter.
        this.length = 0;
        this.on_a_letter = false;
    }

    add(text, flowed = true) {
        const lines = [];
        const pieces = text.split('\n');
        pieces.forEach((piece, index) => {
            if (index > 0) {
                if (flowed && this.ends_in_space) {
                    // A soft break.
                } else if (flowed && this.on_a_letter && this.length >= wrapped_length) {
                    this.open += ' ';
                } else {
                    lines.push(this.open);
                    this.open = '';
                }
                this.ends_in_space = false;
                this.length = 0;
                this.on_a_letter = false;
            }
            if (piece) {
                this.open += piece;
                this.ends_in_space = piece.endsWith(' ');
                this.length += piece.length;
                this.on_a_letter = ends_on_a_letter.test(piece);
            }
        });
        return lines;
    }
}
