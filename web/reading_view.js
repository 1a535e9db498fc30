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

export class ReadingView {
    /// `element` holds the lines; `on_grow` is called after each new text.
    constructor(element, on_grow) {
        this.element = element;
        this.on_grow = on_grow;
        this.block = null;
        this.lines = new FlowedLines();
        this.open_line = this.new_line();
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
        const line = document.createElement('p');
        this.block.append(line);
        return line;
    }
}
