// What a terminal's line discipline does for a program that reads lines: the
// player's keys are echoed and can be edited until Enter hands the line
// over. Backspace takes back the last character as the player sees it (a
// grapheme: a letter with its accents, an emoji with its modifiers), never
// half of one; Ctrl+U takes back the whole line and Ctrl+W the last word;
// Ctrl+D hands over what has been typed without a line end, and on an empty
// line it is the end of input.

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
const encoder = new TextEncoder();

// CSI sequences, SS3 sequences and Alt+key: the keys that have no text.
const escape_sequence = /^\x1b(?:\[[0-?]*[ -/]*[@-~]|O.|.)?/s;
// Control characters that are not the line discipline's are not echoed and
// not handed over; a tab is text.
const other_control = /[\x00-\x08\x0a-\x1f\x7f-\x9f]/;

/// The terminal's output, kept in order. A write goes to the terminal as
/// it is; `after` computes what to write from the terminal's state once
/// everything written before has been drawn, and holds back whatever is
/// written meanwhile until then.
export class Screen {
    constructor(terminal) {
        this.terminal = terminal;
        this.held = null;
    }

    write(data, done) {
        if (this.held) {
            this.held.push({ data, done });
        } else {
            this.terminal.write(data, done);
        }
    }

    after(make) {
        if (this.held) {
            this.held.push({ make });
            return;
        }
        this.held = [];
        this.terminal.write('', () => {
            const data = make();
            const waiting = this.held;
            this.held = null;
            if (data) {
                this.terminal.write(data);
            }
            for (const step of waiting) {
                if (step.make) {
                    this.after(step.make);
                } else {
                    this.write(step.data, step.done);
                }
            }
        });
    }
}

/// The line being typed. `deliver` is given each piece of input as the
/// program will read it: a line with its line feed, what Ctrl+D handed over
/// (no line feed), or an empty array for the end of input.
export class LineEditor {
    constructor(terminal, screen, deliver) {
        this.terminal = terminal;
        this.screen = screen;
        this.deliver = deliver;
        // Each grapheme typed and where it was drawn: { text, at }, where
        // `at` is { row: a marker on its line, x } once the terminal has drawn it.
        this.line = [];
        this.markers = new Set();
    }

    /// Takes what the terminal says was typed or pasted: text, control
    /// characters and the escape sequences of keys, in any mixture (a paste
    /// of several lines is several lines, as the terminal sends a carriage
    /// return for each line end).
    take(data) {
        let text = '';
        const flush = () => {
            if (text) {
                this.insert(text);
                text = '';
            }
        };
        for (let at = 0; at < data.length;) {
            const rest = data.slice(at);
            const key = rest[0];
            if (key === '\x1b') {
                flush();
                at += escape_sequence.exec(rest)[0].length;
                continue;
            }
            at += 1;
            if (key === '\r' || key === '\n') {
                flush();
                this.enter();
            } else if (key === '\x7f' || key === '\b') {
                flush();
                this.erase_from(this.line.length - 1);
            } else if (key === '\x15') {
                flush();
                this.erase_from(0);
            } else if (key === '\x17') {
                flush();
                this.erase_from(this.last_word_start());
            } else if (key === '\x04') {
                flush();
                this.end_of_input();
            } else if (key === '\t') {
                // A tab moves the cursor without drawing anything, so it is
                // placed on its own.
                flush();
                this.insert('\t');
            } else if (!other_control.test(key)) {
                text += key;
            }
        }
        flush();
    }

    /// Forgets the line typed so far, without touching the screen.
    clear() {
        this.line = [];
        for (const marker of this.markers) {
            marker.dispose();
        }
        this.markers.clear();
    }

    text() {
        return this.line.map(grapheme => grapheme.text).join('');
    }

    insert(text) {
        const pieces = Array.from(graphemes.segment(text), piece => piece.segment);
        // A combining mark typed after its letter belongs to the letter.
        const last = this.line.at(-1);
        let joined = '';
        if (last && last.text !== '\t') {
            const merged = Array.from(graphemes.segment(last.text + pieces[0]), piece => piece.segment);
            if (merged.length === 1) {
                joined = pieces.shift();
                last.text += joined;
            }
        }
        const added = [];
        let offset = joined.length;
        for (const piece of pieces) {
            const grapheme = { text: piece, at: null, offset };
            offset += piece.length;
            this.line.push(grapheme);
            added.push(grapheme);
        }
        let start = null;
        this.screen.write('', () => {
            start = this.cursor();
        });
        this.screen.write(text, () => this.place(text, start, added));
    }

    // Where the cursor is, as a marker on its line (which follows the line as
    // the terminal scrolls and drops old lines) and a column.
    cursor() {
        const buffer = this.terminal.buffer.active;
        return { y: buffer.baseY + buffer.cursorY, x: buffer.cursorX };
    }

    marker_at(y) {
        const buffer = this.terminal.buffer.active;
        const marker = this.terminal.registerMarker(y - (buffer.baseY + buffer.cursorY));
        if (marker) {
            this.markers.add(marker);
        }
        return marker;
    }

    // Once `text` has been drawn from `start`, finds the cell where each of
    // the graphemes `added` begins, by reading the cells back: so a wide
    // character, a combining mark or a wrap at the line's end is wherever the
    // terminal put it.
    place(text, start, added) {
        if (added.length === 0) {
            return;
        }
        const buffer = this.terminal.buffer.active;
        const rows = new Map();
        const row_of = y => {
            if (!rows.has(y)) {
                rows.set(y, this.marker_at(y));
            }
            return rows.get(y);
        };
        if (text === '\t') {
            added[0].at = { row: row_of(start.y), x: Math.min(start.x, this.terminal.cols - 1) };
            return;
        }
        const end = this.cursor();
        const cell = buffer.getNullCell();
        let { y, x } = start;
        let offset = 0;
        let next = 0;
        while (next < added.length && (y < end.y || (y === end.y && x <= end.x))) {
            if (x >= this.terminal.cols) {
                y += 1;
                x = 0;
                continue;
            }
            const line = buffer.getLine(y);
            if (!line) {
                break;
            }
            line.getCell(x, cell);
            const chars = cell.getChars();
            const width = cell.getWidth();
            if (width > 0 && chars) {
                while (next < added.length && added[next].offset < offset + chars.length) {
                    added[next].at = { row: row_of(y), x };
                    next += 1;
                }
                offset += chars.length;
            }
            x += Math.max(width, 1);
        }
        // Whatever was not found (text the terminal would not draw) is taken
        // back from where the cursor stopped.
        for (; next < added.length; next++) {
            added[next].at = { row: row_of(end.y), x: Math.min(end.x, this.terminal.cols - 1) };
        }
    }

    last_word_start() {
        let at = this.line.length;
        while (at > 0 && /^\s+$/u.test(this.line[at - 1].text)) {
            at -= 1;
        }
        while (at > 0 && !/^\s+$/u.test(this.line[at - 1].text)) {
            at -= 1;
        }
        return at;
    }

    // Takes back the graphemes from `index` on, and clears the screen from
    // where the first of them was drawn.
    erase_from(index) {
        if (index < 0 || index >= this.line.length) {
            return;
        }
        const first = this.line[index];
        this.line.length = index;
        this.screen.after(() => {
            if (!first.at) {
                return '';
            }
            const buffer = this.terminal.buffer.active;
            // A line that has scrolled out of reach is cleared from the top.
            const line = first.at.row && !first.at.row.isDisposed ? first.at.row.line : buffer.baseY;
            const row = Math.max(line - buffer.baseY, 0);
            const x = line - buffer.baseY < 0 ? 0 : first.at.x;
            return `\x1b[${row + 1};${x + 1}H\x1b[J`;
        });
    }

    enter() {
        const line = this.text();
        this.clear();
        this.screen.write('\n');
        this.deliver(encoder.encode(line + '\n'));
    }

    end_of_input() {
        const line = this.text();
        this.clear();
        this.deliver(encoder.encode(line));
    }
}
