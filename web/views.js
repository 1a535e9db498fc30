// Which view shows the story, and the control that switches between them:
// the reading view is always drawn (it is only text); the terminal view is
// fetched and opened the first time it is shown, and then kept.

import { keep_view } from './view_choice.js';

export class Views {
    /// `page` holds the elements: `reading`, `terminal`, `answer_row` and
    /// the `switch_view` button; `answer` is the answer field; `say(word)`
    /// puts a word in the page's status line, and gives back what takes it
    /// away again.
    constructor({ page, transcript, answer, say }) {
        this.page = page;
        this.transcript = transcript;
        this.answer = answer;
        this.say = say;
        this.current = null;
        // The view asked for, which a terminal that could not be opened
        // leaves the story out of for now.
        this.wanted = null;
        this.terminal = null;
        // The answer stays in sight once the player has begun to answer
        // (the opening scene is read from its top).
        this.following = false;
        // The frame at which the answer is brought into view, if asked.
        this.in_view_soon = null;
    }

    /// Shows `view`, 'reading' or 'terminal'. A terminal that cannot be
    /// opened leaves the story in the reading view.
    async show(view) {
        this.wanted = view;
        return this.draw(view);
    }

    async draw(view) {
        this.current = view;
        document.documentElement.dataset.view = view;
        this.page.reading.hidden = view !== 'reading';
        this.page.terminal.hidden = view !== 'terminal';
        this.answer.caret_at_end = view === 'terminal';
        this.page.switch_view.textContent = view === 'reading' ? 'Terminal view' : 'Reading view';
        if (view === 'terminal') {
            try {
                await this.open_terminal();
            } catch (error) {
                await this.draw('reading');
                throw error;
            }
            this.terminal.shown();
        }
        this.keep_answer_in_view();
    }

    /// Switches to the other view, and keeps the choice for the next visit.
    switch() {
        const other = this.current === 'reading' ? 'terminal' : 'reading';
        keep_view(other);
        return this.show(other);
    }

    async open_terminal() {
        if (this.terminal) {
            return;
        }
        const restore = this.say('Opening the terminal…');
        this.page.switch_view.disabled = true;
        try {
            const { TerminalView } = await import('./terminal_view.js');
            this.terminal = await TerminalView.open(this.page.terminal, this.transcript, this.answer);
            this.show_line(this.answer.value);
        } finally {
            this.page.switch_view.disabled = false;
            restore();
        }
    }

    /// The line being typed, for the terminal to echo (the reading view's
    /// line is the field itself).
    show_line(text) {
        if (this.answer.taking) {
            this.terminal?.show_line(text);
        }
    }

    /// A new game begins: in the reading view, from its top, where the rule
    /// below the last game is.
    begin_game() {
        this.following = false;
        if (this.current === 'reading') {
            Array.from(this.page.reading.querySelectorAll('.rule')).at(-1)?.scrollIntoView({ block: 'start' });
        }
    }

    /// As keep_answer_in_view(), once, before the next frame is drawn: each
    /// bringing into view lays the whole page out, which a story that grows
    /// by many writes in one task (a paste of many lines) would otherwise do
    /// once a write, at a cost that grows with the story.
    keep_answer_in_view_soon() {
        if (this.in_view_soon === null) {
            this.in_view_soon = requestAnimationFrame(() => this.answer_in_view_now());
        }
    }

    /// What keep_answer_in_view_soon() was to do at the next frame, now:
    /// the page waits for the player, who acts on the page as it stands.
    answer_in_view_now() {
        if (this.in_view_soon !== null) {
            cancelAnimationFrame(this.in_view_soon);
            this.in_view_soon = null;
            this.keep_answer_in_view();
        }
    }

    /// In the reading view, brings the field, and the prompt above it, into
    /// sight, once the player is answering.
    keep_answer_in_view() {
        if (this.following && this.current === 'reading') {
            this.page.answer_row.scrollIntoView({ block: 'end' });
        }
    }
}
