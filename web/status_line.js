// The status line under the story, in the player's words, and the ways on
// that it offers: Play again after an ending, and a reload when the page
// cannot go on as it is (a file of its release that cannot be had, or a
// failure of the page's own).

import { tell } from './events.js';
import { open_again } from './offline.js';

const waiting = 'Type a number and press Enter.';

function ending(status) {
    return status === 0
        ? 'The story is over. Press Enter or the button to play again.'
        : `The story stopped on a failure (exit status ${status}). Press Enter or the button to play again.`;
}

export class StatusLine {
    /// `page` holds the elements: `status`, the `again` and `reload`
    /// buttons, and the page's other controls (`switch_view`, `save`, the
    /// answer field's `answer_row`), which a page that has failed no longer
    /// offers. It is made before
    /// anything else of the page's, so that a reload works whatever fails.
    constructor(page) {
        this.page = page;
        this.line = '';
        // Whether a game has started on this page: a failure before it is
        // the story's start that failed.
        this.started = false;
        // The player's Play again, while it is offered.
        this.asked_again = null;
        document.addEventListener('kestrawn-start', () => {
            this.started = true;
        });
        page.reload.addEventListener('click', () => {
            page.reload.disabled = true;
            open_again(() => {
                page.reload.disabled = false;
                this.cannot('The newest version of the page is still on its way. Reload the page to try again.');
            });
        });
        page.again.addEventListener('click', () => this.again());
        // Enter plays again, as the status says, wherever the focus is after
        // an ending (Play again has it): taken here, on its key, rather than
        // left to a button's activation, which not every engine gives a key
        // that a script or an assistive tool sends.
        page.again.addEventListener('keydown', event => {
            if (event.key === 'Enter' && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
                event.preventDefault();
                this.again();
            }
        });
    }

    get text() {
        return this.line;
    }

    set(line) {
        this.line = line;
        this.page.status.textContent = line;
    }

    /// A passing word, which gives way to the status again with what this
    /// gives back.
    say(word) {
        this.page.status.textContent = word;
        return () => {
            this.page.status.textContent = this.line;
        };
    }

    /// The game waits for the player's number. (Once a game: the same
    /// words set again would be read out again; and not over what cannot
    /// be had, said while its reload is offered.)
    waiting() {
        if (this.line !== waiting && this.page.reload.hidden) {
            this.set(waiting);
        }
    }

    /// A game has ended with `status`.
    ended(status) {
        this.set(ending(status));
    }

    /// Offers Play again; resolves once the player asks for it.
    offer_again() {
        this.page.again.hidden = false;
        return new Promise(resolve => {
            this.asked_again = resolve;
        });
    }

    /// The player asks to play again (which counts only while it is offered).
    again() {
        const asked = this.asked_again;
        this.asked_again = null;
        asked?.();
    }

    /// A game is played: there is no Play again.
    playing() {
        this.page.again.hidden = true;
    }

    /// The terminal could not be shown (its file cannot be had: offline, or
    /// gone from the host with its release): a reload opens the release
    /// that the host has now, the story kept.
    cannot_show_terminal() {
        this.cannot('The terminal view could not be opened just now. The story goes on here; reload the page to '
            + 'try again.');
    }

    /// Says `line`, with a reload as its way on.
    cannot(line) {
        this.set(line);
        this.page.reload.hidden = false;
        // Where the player is looking, the footer whole (no control in it
        // cut at the screen's edge): the field stays in sight above it.
        this.page.reload.closest('footer').scrollIntoView({ block: 'nearest' });
    }

    /// The page cannot go on: the player is told, in their words, with the
    /// way on (a reload), in sight and with the focus; whoever embeds the
    /// page is told the error.
    failed(error) {
        this.set(
            this.started
                ? 'The page failed, and the story stopped. Press the button to reload the page and go on.'
                : 'The story could not start. Press the button to reload the page.',
        );
        // (Nothing else of the page's may work: only the reload is offered,
        // and no field takes typing that nothing would read.)
        for (const control of [this.page.again, this.page.switch_view, this.page.save, this.page.answer_row]) {
            control.hidden = true;
        }
        this.asked_again = null;
        this.page.reload.hidden = false;
        this.page.reload.focus({ preventScroll: true });
        this.page.reload.closest('footer').scrollIntoView({ block: 'nearest' });
        tell('kestrawn-failed', { message: String(error) });
    }
}
