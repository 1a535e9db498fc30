// The return: when the page is loaded again (a reload, a tab the browser
// dropped, a Back or Forward to it), the story goes on in the tab from what
// the tab kept (kept_story.js), without the page knowing the game's rules.
// The story is shown at once as it stood, every game of the tab, and not
// told again; then the game that was being played is played on (story.js
// plays the kept bytes and lines into a fresh instance of the game, which
// writes the same story again, checked against what is shown, up to the
// same prompt, with the same secret), or a story that had ended is shown
// ended, or a story of another release of the game is shown as it was, and
// a new game begins below it.

import { game_release } from './kept_story.js';
import { chosen_view } from './view_choice.js';

// Whether the player has done anything in the kept story but read the
// opening: a story not begun is no story of theirs yet, which another
// release would show above its own.
function begun(kept) {
    return kept.line !== '' || kept.entries.some(entry => entry.kind !== 'told');
}

// What the page does first with the story that the tab kept, as the state
// the story begins in (story.js): play it on ('replay'), show it ended
// ('ended'), show it as text and begin a new game below it ('new_game'),
// or nothing of it ('fresh').
function first_step(kept) {
    if (kept === null) {
        return 'fresh';
    }
    if (kept.release === game_release) {
        return kept.game ? 'replay' : 'ended';
    }
    return begun(kept) ? 'new_game' : 'fresh';
}

/// Shows what the tab kept, `kept` (or null), in the view it was shown in
/// (or the one chosen); gives the state that the story begins in.
export function return_to(kept, { transcript, log, answer, views, status, story }) {
    const step = first_step(kept);
    // The first game starts at once, while a terminal, if it is the view
    // shown, is fetched: what the game writes meanwhile is in the transcript.
    views.show(kept?.view ?? chosen_view()).catch(error => status.cannot_show_terminal(error));
    if (step === 'fresh') {
        return step;
    }
    // The story kept, shown at once as it stood, and not told again.
    log.quiet = true;
    views.reading.hold();
    transcript.restore(kept.entries);
    views.reading.draw_held();
    log.quiet = false;
    answer.set(kept.line);
    if (step === 'new_game') {
        // The kept game, which this release does not play on, ends where it
        // stood, as a game does: the line being typed stays on the screen.
        if (kept.game) {
            story.end_here();
        }
        return step;
    }
    if (step === 'ended') {
        log.goes_on();
        status.set(kept.status);
    }
    // The reader is where the story stands: at the prompt.
    views.following = true;
    views.keep_place();
    return step;
}
