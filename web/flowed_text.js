// Flowed text (the rule of RFC 3676): a line that ends in a space before its
// line feed was wrapped by its writer and continues on the next line; every
// other line feed ends a line. The story's author typed the longer passages
// that way, so joining them gives each speech and narration back as one line
// that a reader's screen can wrap wherever it has room.
//
// Pure computation: text in, whole lines out, nothing of the page.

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
    }

    add(text, flowed = true) {
        const lines = [];
        const pieces = text.split('\n');
        pieces.forEach((piece, index) => {
            if (index > 0) {
                if (flowed && this.ends_in_space) {
                    this.ends_in_space = false;
                } else {
                    lines.push(this.open);
                    this.open = '';
                    this.ends_in_space = false;
                }
            }
            if (piece) {
                this.open += piece;
                this.ends_in_space = piece.endsWith(' ');
            }
        });
        return lines;
    }
}
