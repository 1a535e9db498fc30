// Which view shows the story, and the control that switches between them:
// the reading view is always drawn (it is only text); the terminal view is
// fetched and opened the first time it is shown, and then kept. The views
// keep the player's place in sight (the prompt and the field, or after an
// ending the way on) as the page is resized or the story laid out anew.

import { ReadingView } from './reading_view.js';
import { new_game_rule } from './transcript.js';
import { keep_view } from './view_choice.js';

// Whether all of `element` is inside the part of the page on the screen
// (which a phone's keyboard or a zoom makes smaller than the window).
function in_sight(element) {
    const box = element.getBoundingClientRect();
    const view = window.visualViewport;
    const top = view ? view.offsetTop : 0;
    const bottom = top + (view ? view.height : window.innerHeight);
    return box.height > 0 && box.top >= top && box.bottom <= bottom;
}

export class Views {
    /// `page` holds the elements: `story_box`, `reading`, `terminal`,
    /// `answer_row`, the `switch_view` and `again` buttons; `answer` is the answer field; `say(word)`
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
        // A game has ended, and none has begun since: the way on (the
        // status and Play again) takes the field's place.
        this.ended = false;
        // The terminal being fetched and opened, until it is.
        this.opening = null;
        // The frame at which the place is brought into sight, if asked.
        this.in_sight_soon = null;
        this.reading = new ReadingView(page.reading, drawn_above =>
            drawn_above ? this.keep_place() : this.keep_place_soon(),
        );
        transcript.subscribe(entry => this.reading.show(entry));
        this.follow_the_place();
    }

    /// The place stays in sight. A tap anywhere on the story gives the
    /// field the focus, and with it a phone's keyboard (but a tap that ends
    /// a selection leaves it be); so does a tap on any of the page's
    /// controls. A resize, a rotation or a phone's keyboard keeps the place
    /// in sight; so do the lines above it as they are laid out at last,
    /// taking another room than they were given (in an engine that does not
    /// anchor the scroll to what is on the screen), unless the player has
    /// scrolled away from it to read.
    follow_the_place() {
        this.page.story_box.addEventListener('click', () => {
            if (document.getSelection().isCollapsed) {
                this.following = true;
                this.focus();
                this.keep_place();
            }
        });
        window.visualViewport?.addEventListener('resize', () => this.keep_place());
        window.addEventListener('resize', () => this.keep_place());
        let at_place = false;
        window.addEventListener('scroll', () => {
            at_place = this.at_place;
        });
        // (In the next frame: bringing the place into sight lays out lines
        // that come into sight, which resizes the story again, and within its
        // own observer's call that would have to be told to it again in this
        // frame, which the browser reports as an error, a loop of resizes.)
        let placing = 0;
        new ResizeObserver(() => {
            if (at_place) {
                placing ||= requestAnimationFrame(() => {
                    placing = 0;
                    this.keep_place();
                });
            }
        }).observe(this.page.reading);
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
        this.keep_place();
    }

    /// Switches to the other view, and keeps the choice for the next visit.
    /// The player is where the story stands: the other view shows them the
    /// same place, the prompt (or the way on) at the bottom.
    switch() {
        this.following = true;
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
        const opening = (async () => {
            const { TerminalView } = await import('./terminal_view.js');
            this.terminal = await TerminalView.open(this.page.terminal, this.transcript, this.answer,
                new_game_rule);
            this.show_line(this.answer.value);
        })();
        this.opening = opening.catch(() => {});
        try {
            await opening;
        } finally {
            this.opening = null;
            this.page.switch_view.disabled = false;
            restore();
        }
    }

    /// Calls `then` once the story is drawn in the view shown: at once, or
    /// once a terminal being opened is (or could not be), so that nothing
    /// asks the player to type at a terminal still blank.
    when_drawn(then) {
        if (this.opening) {
            this.opening.then(() => this.when_drawn(then));
        } else {
            then();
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
        this.ended = false;
        delete document.documentElement.dataset.ended;
        if (this.current === 'reading') {
            Array.from(this.page.reading.querySelectorAll('.rule')).at(-1)?.scrollIntoView({ block: 'start' });
        }
    }

    /// A game has ended: the field gives way to the status and Play again,
    /// which take the focus (so that keys typed now start no guess that
    /// would be lost) and are brought into sight.
    end_game() {
        this.ended = true;
        document.documentElement.dataset.ended = '';
        this.focus();
        this.keep_place();
    }

    /// Gives the focus to what the player acts on next: the field, or
    /// after an ending, Play again.
    focus() {
        if (this.ended) {
            this.page.again.focus({ preventScroll: true });
        } else {
            this.answer.focus();
        }
    }

    /// The player's place in the reading view, once there is one: while
    /// they answer, the field (with the prompt above it); after an ending,
    /// Play again (with the status and the ending above it). Null in the
    /// terminal view, which fills the window: its field and footer are
    /// always in it.
    place() {
        if (this.current !== 'reading') {
            return null;
        }
        if (this.ended) {
            return this.page.again;
        }
        return this.following ? this.page.answer_row : null;
    }

    /// As keep_place(), once, before the next frame is drawn: each finding
    /// of the place lays the whole page out, which a story that grows by
    /// many writes in one task (a paste of many lines) would otherwise do
    /// once a write, at a cost that grows with the story.
    keep_place_soon() {
        if (this.in_sight_soon === null) {
            this.in_sight_soon = requestAnimationFrame(() => this.keep_place_now());
        }
    }

    /// What keep_place_soon() was to do at the next frame, now: the page
    /// waits for the player, who acts on the page as it stands.
    keep_place_now() {
        if (this.in_sight_soon !== null) {
            cancelAnimationFrame(this.in_sight_soon);
            this.in_sight_soon = null;
            this.keep_place();
        }
    }

    /// Brings the player's place into sight, unless it is wholly in sight
    /// already (so that the screen moves only when it must).
    keep_place() {
        const place = this.place();
        if (place && !in_sight(place)) {
            place.scrollIntoView({ block: 'end' });
        }
    }

    /// Whether the player's place is in sight, as they have scrolled: the
    /// page keeps it there only while it is.
    get at_place() {
        const place = this.place();
        return place !== null && in_sight(place);
    }
}
