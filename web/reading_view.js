// The reading view: the story as text that reflows, at the browser's own
// size, as a book's page does. Each line the game ended (after the flowed
// joining of its wrapped lines) is a paragraph of the page, wrapped by the
// browser at word boundaries; each line the player typed keeps its own,
// under the prompt it answers.

import { FlowedLines } from './flowed_text.js';
import { new_game_rule } from './transcript.js';

// The lines are held in blocks of this many. A block off the screen is
// neither laid out nor drawn (page.css), so that a long story, shown whole
// when the page returns to it, draws about as fast as a short one.
const lines_per_block = 50;
// A story shown again whole (as the page returns to it) draws at once only
// its end, about this many lines (some screens of text); the lines above
// are drawn after it, from this many entries in each task, so that the
// story is on the screen about as soon as a short one would be.
const lines_at_once = 200;
const entries_per_task = 2000;

// What an entry of the transcript shows, as [text, kind], or null.
function shown(entry) {
    switch (entry.kind) {
        case 'told':
        case 'typed':
            return [entry.text, entry.kind];
        case 'new_game':
            // As a terminal shows it: the line left open (if Ctrl+D left
            // one) ends, and a blank line and the rule come before the game.
            return [`\n${new_game_rule}\n\n`, 'rule'];
        default:
            return null;
    }
}

// Whether a text shown as `kind` ends its line whatever comes after it: a
// line feed that is no soft break of flowed text (after a space).
function ends_a_line(text, kind) {
    return text.endsWith('\n') && (kind !== 'told' || (text.length > 1 && text.at(-2) !== ' '));
}

export class ReadingView {
    /// `element` holds the lines; `on_grow(drawn_above)` is called after each
    /// new text, and after lines are drawn above those shown (true).
    constructor(element, on_grow) {
        this.element = element;
        this.on_grow = on_grow;
        this.block = null;
        this.lines = new FlowedLines();
        this.open_line = this.new_line();
        // While a story is held (hold()), its entries, not yet drawn.
        this.held = null;
    }

    /// The entries from now on, until draw_held(), are a story shown again,
    /// in the view still empty.
    hold() {
        this.held = [];
    }

    /// Draws the story held: its end at once, from after an entry that ends
    /// its line (so that the lines below it are the same whatever is above
    /// them), and the lines above it after it, task after task.
    draw_held() {
        const entries = this.held;
        this.held = null;
        let tail = 0;
        let lines_below = 0;
        for (let at = entries.length; at > 0 && tail === 0; at--) {
            const [text, kind] = shown(entries[at - 1]) ?? ['', ''];
            if (lines_below >= lines_at_once && ends_a_line(text, kind)) {
                tail = at;
            }
            lines_below += text.split('\n').length - 1;
        }
        for (let at = tail; at < entries.length; at++) {
            this.show(entries[at]);
        }
        // The lines above, each of the kind that began it, as add() gives it.
        const lines = new FlowedLines();
        let open_kind = '';
        const below = this.element.firstChild;
        let start = 0;
        const draw_above = () => {
            const blocks = document.createDocumentFragment();
            let block = null;
            const end = Math.min(tail, start + entries_per_task);
            for (; start < end; start++) {
                const [text, kind] = shown(entries[start]) ?? ['', ''];
                for (const line of lines.add(text, kind === 'told')) {
                    if (block === null || block.childElementCount === lines_per_block) {
                        block = document.createElement('div');
                        blocks.append(block);
                    }
                    block.append(this.line_element(line, open_kind || (line ? kind : '')));
                    open_kind = '';
                }
                if (lines.open && !open_kind) {
                    open_kind = kind;
                }
            }
            this.element.insertBefore(blocks, below);
            this.on_grow(true);
            if (start < tail) {
                setTimeout(draw_above, 0);
            }
        };
        // The lines above are drawn after the end is on the screen (after
        // the next frame), or at once when there is no frame to wait for.
        if (tail > 0 && document.visibilityState === 'visible') {
            requestAnimationFrame(() => setTimeout(draw_above, 0));
        } else if (tail > 0) {
            setTimeout(draw_above, 0);
        }
    }

    /// Takes the transcript's entries as they come.
    show(entry) {
        if (this.held) {
            this.held.push(entry);
            return;
        }
        const text = shown(entry);
        if (text) {
            this.add(...text);
        }
        this.on_grow();
    }

    add(text, kind) {
        for (const line of this.lines.add(text, kind === 'told')) {
            this.fill(line, kind);
            this.open_line = this.new_line();
        }
        this.fill(this.lines.open, kind);
    }

    // The line is of the kind that began it: told, typed, or the rule
    // between games.
    fill(text, kind) {
        if (text && !this.open_line.className) {
            this.open_line.className = kind;
        }
        this.open_line.textContent = text;
    }

    new_line() {
        if (this.block === null || this.block.childElementCount === lines_per_block) {
            this.block = document.createElement('div');
            this.element.append(this.block);
        }
        const line = this.line_element('', '');
        this.block.append(line);
        return line;
    }

    line_element(text, kind) {
        const line = document.createElement('p');
        if (text) {
            line.className = kind;
            line.textContent = text;
        }
        return line;
    }
}
