// The story kept in the tab, so that it goes on where it was when the page
// is loaded again: a reload, a tab that the browser dropped to free memory
// and loads again when the player comes back to it, a Back or Forward to the
// page that the browser did not keep in memory, a browser that opens its
// tabs again after a restart. It is kept in the tab's session storage, which
// the browser forgets with the tab and which never leaves the device; a page
// opened afresh (a link, a bookmark, the address typed) begins a new story,
// and keeps that one instead.
//
// What is kept is what the page needs to play the story on without knowing
// the game's rules: the transcript as it stands, and of the game being
// played, the bytes it drew for its secret and the pieces of input it was
// handed. The same bytes and the same input give the same story again
// (page.js plays them into a fresh instance of the game), but only from the
// same release of the game: the story names its release (game_release.js,
// which the build writes), and another release's is only shown as it was.
//
// Storage turned off or full, or holding anything this page did not write
// (cut short, edited, in another release's form, another copy's): then
// nothing is returned to, and the page plays as if nothing had been kept.

import { game_release } from './game_release.js';
import { views } from './view_choice.js';

// One key for each copy of the site on the origin, by the folder it is
// served from, so that two copies (two releases side by side, say) in one
// tab never read each other's story.
const key = `kestrawn-story ${new URL('./', location.href).pathname}`;
// The form of what is kept, raised whenever it changes: a page reads only
// its own form.
const form = 1;
const header = /^kestrawn-story (\d+) ([0-9a-f]{8}) /;

export { game_release };

// FNV-1a over the text's UTF-16 code units: not a seal against anyone, but
// enough to tell a story cut short or edited from the one this page wrote.
function checksum(text) {
    let hash = 0x811c9dc5;
    for (let at = 0; at < text.length; at++) {
        hash = Math.imul(hash ^ text.charCodeAt(at), 0x01000193);
    }
    return (hash >>> 0).toString(16).padStart(8, '0');
}

// Whether this load of the page is the tab's own story loaded again, rather
// than the page opened afresh. Chromium says of a tab that it dropped that
// it was discarded, whatever else it says of the load.
function loaded_again() {
    if (document.wasDiscarded === true) {
        return true;
    }
    const type = performance.getEntriesByType?.('navigation')[0]?.type;
    return type === 'reload' || type === 'back_forward';
}

const is_text = value => typeof value === 'string';
const is_count = value => Number.isSafeInteger(value) && value >= 0;
const is_byte = value => Number.isInteger(value) && value >= 0 && value <= 255;

// The kept story, as this page writes it:
//   release   the game_release that told it
//   entries   the transcript's entries (transcript.js), every game of the tab
//   game      the game being played, { random, input, writes }: the bytes it
//             drew, the pieces of input handed over to it, in order (text;
//             '' is the end of input), and how many writes it has made;
//             null when the last game has ended
//   status    the status line at the end of the last game
//   line      the line being typed
//   view      the view shown, 'reading' or 'terminal'
function well_formed(story) {
    if (story === null || typeof story !== 'object') {
        return false;
    }
    const { release, entries, game, status, line, view } = story;
    if (!is_text(release) || !Array.isArray(entries) || !is_text(line) || !views.includes(view)) {
        return false;
    }
    let playing = true;
    for (const entry of entries) {
        if (entry === null || typeof entry !== 'object') {
            return false;
        }
        switch (entry.kind) {
            case 'told':
                if ((entry.stream !== 1 && entry.stream !== 2) || !is_text(entry.text) || !playing) {
                    return false;
                }
                break;
            case 'typed':
                if (!is_text(entry.text)) {
                    return false;
                }
                break;
            case 'ended':
                if (!playing) {
                    return false;
                }
                playing = false;
                break;
            case 'new_game':
                if (playing) {
                    return false;
                }
                playing = true;
                break;
            default:
                return false;
        }
    }
    if (!playing) {
        return game === null && is_text(status);
    }
    return (
        game !== null &&
        typeof game === 'object' &&
        Array.isArray(game.random) &&
        game.random.every(is_byte) &&
        Array.isArray(game.input) &&
        game.input.every(is_text) &&
        is_count(game.writes)
    );
}

/// The story that this tab kept, when this load of the page returns to it;
/// else null.
export function kept_story() {
    try {
        if (!loaded_again()) {
            return null;
        }
        const value = sessionStorage.getItem(key);
        const found = value === null ? null : header.exec(value);
        if (!found || Number(found[1]) !== form) {
            return null;
        }
        const payload = value.slice(found[0].length);
        if (checksum(payload) !== found[2]) {
            return null;
        }
        const story = JSON.parse(payload);
        return well_formed(story) ? story : null;
    } catch {
        // Storage turned off, or what it holds is not this page's.
        return null;
    }
}

/// The game's text as the kept story tells it: what it wrote, in order.
export function told_in_last_game(entries) {
    const start = entries.findLastIndex(entry => entry.kind === 'new_game') + 1;
    return entries
        .slice(start)
        .filter(entry => entry.kind === 'told')
        .map(entry => entry.text)
        .join('');
}

/// Keeps the story that `snapshot()` gives (all of it but its release),
/// once the task that changed it is over, and at once whenever the page is
/// hidden or left: after that, the browser may drop it without a word.
export class StoryKeeper {
    constructor(snapshot) {
        this.snapshot = snapshot;
        this.scheduled = false;
        addEventListener('pagehide', () => this.keep());
        document.addEventListener('visibilitychange', () => {
            if (document.visibilityState === 'hidden') {
                this.keep();
            }
        });
    }

    /// The story has changed: it is kept once the page's task is over, so
    /// that a paste of a thousand lines is kept once, not a thousand times.
    changed() {
        if (!this.scheduled) {
            this.scheduled = true;
            setTimeout(() => this.keep(), 0);
        }
    }

    keep() {
        this.scheduled = false;
        try {
            const payload = JSON.stringify({ release: game_release, ...this.snapshot() });
            sessionStorage.setItem(key, `kestrawn-story ${form} ${checksum(payload)} ${payload}`);
        } catch {
            // Storage turned off, or the story larger than it allows: the
            // story plays on, and what was kept before, which it has
            // outgrown, is not returned to.
            try {
                sessionStorage.removeItem(key);
            } catch {
                // Turned off: nothing was kept.
            }
        }
    }
}
