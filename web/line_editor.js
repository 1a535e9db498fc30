// The line being typed, echoed on the terminal as a terminal's line
// discipline echoes it: the answer field holds the line, and the terminal
// shows it, each change drawn over the last. Taking back a grapheme clears
// the cells where the terminal drew it, wherever that was (a wide
// character, a combining mark, a wrap at the line's end).

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

export class LineEditor {
    constructor(terminal, screen) {
        this.terminal = terminal;
        this.screen = screen;
        // Each grapheme shown and where it was drawn: { text, at }, where
        // `at` is { row: a marker on its line, x } once the terminal has drawn it.
        this.line = [];
        this.markers = new Set();
    }

    /// The line as shown.
    get text() {
        return this.line.map(grapheme => grapheme.text).join('');
    }

    /// Makes the line on the screen `text`: what is no longer in it is
    /// taken back, and what is new is drawn after what stays.
    show(text) {
        const [kept, length] = this.kept_of(text);
        this.erase_from(kept);
        // A tab moves the cursor without drawing anything, so it is placed
        // on its own.
        for (const piece of text.slice(length).split(/(\t)/)) {
            if (piece) {
                this.insert(piece);
            }
        }
    }

    // How many of the graphemes shown begin `text`, and how long they are.
    kept_of(text) {
        let kept = 0;
        let length = 0;
        while (kept < this.line.length && text.startsWith(this.line[kept].text, length)) {
            length += this.line[kept].text.length;
            kept += 1;
        }
        return [kept, length];
    }

    /// The line handed over, as `text` (with the line feed of its Enter, or
    /// without one for Ctrl+D): it stays on the screen as it is, and the
    /// next line begins after it.
    commit(text) {
        const ended = text.endsWith('\n');
        const line = ended ? text.slice(0, -1) : text;
        // What is not shown yet is drawn as it is, in one write with the
        // line's end: a line handed over is never taken back, so where its
        // graphemes fall need not be known (a paste of many lines hands
        // over each without its ever being shown).
        const [kept, length] = this.kept_of(line);
        this.erase_from(kept);
        this.clear();
        this.screen.write(line.slice(length) + (ended ? '\n' : ''));
    }

    /// Forgets the line typed so far, without touching the screen.
    clear() {
        this.line = [];
        // A taking back already asked for may not have been drawn yet (a
        // busy page hands over keys and their Enter before the terminal has
        // drawn them): it still needs the markers of its line, which go
        // once everything asked for before has been drawn.
        const markers = this.markers;
        if (markers.size === 0) {
            return;
        }
        this.markers = new Set();
        this.screen.write('', () => {
            for (const marker of markers) {
                marker.dispose();
            }
        });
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
            // A line that has scrolled out of the screen is cleared from the
            // screen's top.
            const row = first.at.row && !first.at.row.isDisposed ? first.at.row.line - buffer.baseY : -1;
            return row < 0 ? '\x1b[H\x1b[J' : `\x1b[${row + 1};${first.at.x + 1}H\x1b[J`;
        });
    }
}
