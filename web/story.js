// The story the page tells: the games, one after the other, as a set of
// states, each a step that names the next. It owns the game being played
// (its record, which the tab keeps, and its input), and keeps the story in
// the tab (kept_story.js) as it changes.
//
//   fresh      a game begins, the page's first (no rule above it)
//   replay     the game that the tab kept is played again, up to where its
//              story stands, then on
//   playing    the game plays, until it ends; a game played again that
//              strays from the story shown gives way to a new game
//   ended      a game has ended: the status says how, and Play again waits
//   new_game   another game begins, below a rule
//
// The game is a function of the bytes it draws and the input it is handed:
// so the record of the game being played is { random, input, writes } (the
// bytes drawn, the pieces of input handed over, in order, and how many
// writes it has made), from which a fresh instance plays it again.

import { tell } from './events.js';
import { play_one_game } from './game.js';
import { StoryKeeper, told_in_last_game } from './kept_story.js';
import { TypedInput } from './typed_input.js';

const encoder = new TextEncoder();

// Resolves once the page has drawn what it shows: at the start of the frame
// after the next.
const drawn = () =>
    new Promise(resolve => {
        requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
    });

export class Story {
    /// `kept` is the story that the tab kept (kept_story.js), or null.
    constructor({ transcript, log, answer, views, status, kept }) {
        Object.assign(this, { transcript, log, answer, views, status, kept });
        // The game being played, or null.
        this.record = null;
        // While a kept game is played again, up to where its story stands.
        this.replaying = false;
        // How many games have begun: a status meant for one game is not set
        // in the next.
        this.games = 0;
        this.input = new TypedInput(() => this.reading());
        // The view kept is the one asked for: a terminal still being fetched
        // as the page is left, whose fetch is cut short, is no choice of the
        // reading view.
        this.keeper = new StoryKeeper(() => ({
            entries: transcript.entries,
            game: this.record,
            status: status.text,
            line: answer.value,
            view: views.wanted,
        }));
    }

    /// The story has changed: it is kept.
    changed() {
        this.keeper.changed();
    }

    /// A line the player typed, handed over to the game.
    hand_over(text) {
        this.views.following = true;
        this.transcript.typed(text);
        this.input.add(encoder.encode(text));
        this.record.input.push(text);
        this.changed();
    }

    /// The game begins a read. One that waits for the player: the view is
    /// as the player sees it, the answer in sight; and the status says so
    /// once the view shows the prompt it waits at, not while a terminal is
    /// still blank.
    reading() {
        if (this.input.empty) {
            this.views.keep_place_now();
        }
        if (this.replaying) {
            return;
        }
        const game = this.games;
        this.views.when_drawn(() => {
            if (game === this.games && this.answer.taking) {
                this.status.waiting();
            }
        });
        tell('kestrawn-read', {});
    }

    /// The game being played ends where it stands, as a game does: what was
    /// typed and not handed over stays on the screen, as at a terminal, and
    /// is no game's input; nor is what was handed over and not read.
    end_here() {
        this.transcript.typed(this.answer.value);
        this.answer.clear();
        this.input.clear();
        this.transcript.ended();
        this.record = null;
    }

    /// Plays the story from the state `first`, for as long as the page is open.
    async play(first) {
        const steps = {
            fresh: () => this.fresh(),
            replay: () => this.replay(),
            playing: () => this.playing(),
            ended: () => this.ended(),
            new_game: () => this.new_game(),
        };
        for (let step = first; ; ) {
            step = await steps[step]();
        }
    }

    /// What every game does as it begins.
    begin() {
        this.games += 1;
        this.status.playing();
        this.answer.taking = true;
        this.views.focus();
    }

    fresh() {
        this.answer.clear();
        this.begin();
        this.record = { random: [], input: [], writes: 0 };
        this.replay_text = null;
        this.changed();
        return 'playing';
    }

    async replay() {
        this.begin();
        // The kept game's input, handed over again before anything typed
        // from now on.
        const { game, entries } = this.kept;
        this.record = { random: [...game.random], input: [...game.input], writes: game.writes };
        for (const piece of this.record.input) {
            this.input.add(encoder.encode(piece));
        }
        this.replaying = true;
        this.replay_text = told_in_last_game(entries);
        // The story shown is drawn first: playing a long one again holds the
        // page for a while. (A hidden page draws nothing to wait for.) Drawn,
        // the lines above the screen may take another room than they were
        // given; the reader stays at the prompt.
        if (document.visibilityState === 'visible') {
            await drawn();
            this.views.keep_place();
        }
        this.changed();
        return 'playing';
    }

    async playing() {
        let outcome;
        try {
            outcome = await play_one_game({
                transcript: this.transcript,
                input: this.input,
                record: this.record,
                replay: this.replay_text,
                on_change: () => this.changed(),
                // The screen reader is told that the story goes on once the
                // game is where the story stands.
                caught_up: () => {
                    this.replaying = false;
                    this.log.goes_on();
                },
            });
        } finally {
            this.answer.taking = false;
        }
        this.end_here();
        if (outcome.strayed) {
            // The kept game is not this release's to play on (its files are
            // another's than their name says): as another release's, it is
            // shown as it stood, and a new game begins below it.
            this.replaying = false;
            return 'new_game';
        }
        this.views.keep_place_now();
        tell('kestrawn-end', { status: outcome.status });
        this.status.ended(outcome.status);
        this.changed();
        return 'ended';
    }

    async ended() {
        const asked = this.status.offer_again();
        this.views.end_game();
        await asked;
        return 'new_game';
    }

    new_game() {
        this.transcript.new_game();
        this.views.begin_game();
        // Until the new game asks for a number (reading()).
        this.status.set('');
        return 'fresh';
    }
}
