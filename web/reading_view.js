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
// its last blocks, those on the screen; the blocks above them are drawn
// after it, this many in each task, so that the story is on the screen as
// soon as a short one would be.
const blocks_per_task = 20;

export class ReadingView {
    /// `element` holds the lines; `on_grow(drawn_above)` is called after each
    /// new text, and after lines are drawn above those shown (true).
    constructor(element, on_grow) {
        this.element = element;
        this.on_grow = on_grow;
        this.block = null;
        this.lines = new FlowedLines();
        this.open_line = this.new_line();
        // While a story is held (hold()), its lines as [text, kind], not yet
        // drawn; and the kind of the line begun and not yet ended.
        this.held = null;
        this.open_kind = '';
    }

    /// The entries from now on, until draw_held(), are a story shown again:
    /// the view, still empty, takes them as lines, drawn at draw_held().
    hold() {
        this.held = [];
    }

    /// Draws the story held: its last blocks at once, the others above them
    /// task after task.
    draw_held() {
        const lines = this.held;
        this.held = null;
        this.element.replaceChildren();
        this.block = null;
        const first_shown = Math.max(0, Math.floor(lines.length / lines_per_block) - 2) * lines_per_block;
        for (const [text, kind] of lines.slice(first_shown)) {
            this.new_line(text, kind);
        }
        this.open_line = this.new_line(this.lines.open, this.open_kind);
        let end = first_shown;
        const draw_above = () => {
            const start = Math.max(0, end - blocks_per_task * lines_per_block);
            const blocks = document.createDocumentFragment();
            for (let at = start; at < end; at += lines_per_block) {
                const block = document.createElement('div');
                for (const [text, kind] of lines.slice(at, at + lines_per_block)) {
                    block.append(this.line_element(text, kind));
                }
                blocks.append(block);
            }
            this.element.prepend(blocks);
            end = start;
            this.on_grow(true);
            if (end > 0) {
                setTimeout(draw_above, 0);
            }
        };
        if (end > 0) {
            setTimeout(draw_above, 0);
        }
    }

    /// Takes the transcript's entries as they come.
    show(entry) {
        if (entry.kind === 'told') {
            this.add(entry.text, 'told');
        } else if (entry.kind === 'typed') {
            this.add(entry.text, 'typed');
        } else if (entry.kind === 'new_game') {
            // As a terminal shows it: the line left open (if Ctrl+D left
            // one) ends, and a blank line and the rule come before the game.
            this.add(`\n${new_game_rule}\n\n`, 'rule');
        }
        this.on_grow();
    }

    add(text, kind) {
        for (const line of this.lines.add(text, kind === 'told')) {
            if (this.held) {
                this.held.push([line, this.open_kind || (line ? kind : '')]);
                this.open_kind = '';
            } else {
                this.fill(line, kind);
                this.open_line = this.new_line();
            }
        }
        if (this.held) {
            if (this.lines.open && !this.open_kind) {
                this.open_kind = kind;
            }
        } else {
            this.fill(this.lines.open, kind);
        }
    }

    // The line is of the kind that began it: told, typed, or the rule
    // between games.
    fill(text, kind) {
        if (text && !this.open_line.className) {
            this.open_line.className = kind;
        }
        this.open_line.textContent = text;
    }

    new_line(text = '', kind = '') {
        if (this.block === null || this.block.childElementCount === lines_per_block) {
            this.block = document.createElement('div');
            this.element.append(this.block);
        }
        const line = this.line_element(text, kind);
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
