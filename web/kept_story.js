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
// (story.js plays them into a fresh instance of the game), but only from the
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
// tab never read each other's story; the story's pieces are kept under keys
// that begin with it and a space.
const key = `kestrawn-story ${new URL('./', location.href).pathname}`;
// The form of what is kept, raised whenever it changes: a page reads only
// its own form, and the form of the release before it (1: the whole story
// under one key), which it shows as that release's story.
const form = 2;
const header = /^kestrawn-story (\d+) ([0-9a-f]{8}) /;
// The entries and the typed pieces are kept in pieces of this many, each
// written once it is full and never again, so that keeping the story after
// each guess costs the same however long the story has grown.
const piece_size = 1024;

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

// The story in the form of the release before this one: all of it under
// the one key, after its header.
function read_form_1(payload) {
    return JSON.parse(payload);
}

// A piece of entries, as kept: [texts, codes], each text once, and each
// entry a code: a told or typed text's index times 4 plus its kind (0 and 1
// told to standard output and standard error, 2 typed), -1 a game ended and
// -2 a new game. A story's writes are mostly the same few texts again.
function encode_entries(entries) {
    const texts = [];
    const index = new Map();
    const text_code = text => {
        if (!index.has(text)) {
            index.set(text, texts.length);
            texts.push(text);
        }
        return index.get(text) * 4;
    };
    const codes = entries.map(entry => {
        switch (entry.kind) {
            case 'told':
                return text_code(entry.text) + entry.stream - 1;
            case 'typed':
                return text_code(entry.text) + 2;
            case 'ended':
                return -1;
            default:
                return -2;
        }
    });
    return JSON.stringify([texts, codes]);
}

// The entries of a piece as encode_entries() kept them; throws on anything
// else.
function decode_entries(value) {
    const [texts, codes] = JSON.parse(value);
    if (!Array.isArray(texts) || !Array.isArray(codes)) {
        throw new Error('not a piece of a story');
    }
    return codes.map(code => {
        if (code === -1) {
            return { kind: 'ended' };
        }
        if (code === -2) {
            return { kind: 'new_game' };
        }
        const text = texts[Math.floor(code / 4)];
        if (!Number.isSafeInteger(code) || code < 0 || !is_text(text) || code % 4 === 3) {
            throw new Error('not a piece of a story');
        }
        return code % 4 === 2 ? { kind: 'typed', text } : { kind: 'told', stream: (code % 4) + 1, text };
    });
}

// The typed pieces, kept as entries are.
const encode_input = input => encode_entries(input.map(text => ({ kind: 'typed', text })));

function decode_input(value) {
    return decode_entries(value).map(entry => {
        if (entry.kind !== 'typed') {
            throw new Error('not a piece of typed input');
        }
        return entry.text;
    });
}

const piece_key = (list, index, sum) => `${key} ${list} ${index} ${sum}`;

// The keys of every piece kept for this copy of the site.
const pieces_kept = () => Object.keys(sessionStorage).filter(name => name.startsWith(`${key} `));

// The items of the list named `list` (entries or input), from the pieces
// that the head names by their checksums; throws when one is missing or is
// not what was written.
function read_pieces(list, sums, decode) {
    const items = [];
    sums.forEach((sum, index) => {
        const value = sessionStorage.getItem(piece_key(list, index, sum));
        if (value === null || checksum(value) !== sum) {
            throw new Error('a piece of the story is missing');
        }
        for (const item of decode(value)) {
            items.push(item);
        }
    });
    return items;
}

// The story in this page's form: its head, after its header, names the
// pieces of its entries and of the game's typed input.
function read_form_2(payload) {
    const head = JSON.parse(payload);
    const { entries, input, game, ...rest } = head;
    if (!Array.isArray(entries) || !Array.isArray(input) || !entries.every(is_text) || !input.every(is_text)) {
        return null;
    }
    const story = { ...rest, entries: read_pieces('entries', entries, decode_entries), game };
    if (game !== null && typeof game === 'object') {
        story.game = { ...game, input: read_pieces('input', input, decode_input) };
    }
    return story;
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
        const read = { 1: read_form_1, 2: read_form_2 }[found?.[1]];
        if (!read) {
            return null;
        }
        const payload = value.slice(found[0].length);
        if (checksum(payload) !== found[2]) {
            return null;
        }
        const story = read(payload);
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

// One list of the story (its entries, or the game's typed input) kept in
// pieces: those that are full are written once, and only the last is
// written again as the list grows. A list that is not the one kept before
// (the input of a new game) is kept afresh.
class KeptPieces {
    constructor(name, encode) {
        this.name = name;
        this.encode = encode;
        this.list = null;
        // The checksums of the full pieces written.
        this.full = [];
    }

    /// Writes what of `list` is not kept yet, but for the pieces in
    /// `written` (by key), and adds the key of each of its pieces to `live`;
    /// gives their checksums, in order.
    keep(list, written, live) {
        if (list !== this.list || list.length < this.full.length * piece_size) {
            this.list = list;
            this.full = [];
        }
        const sums = [...this.full];
        for (let start = sums.length * piece_size; start < list.length; start += piece_size) {
            const items = list.slice(start, start + piece_size);
            const value = this.encode(items);
            const sum = checksum(value);
            const name = piece_key(this.name, sums.length, sum);
            if (!written.has(name)) {
                sessionStorage.setItem(name, value);
            }
            sums.push(sum);
            if (items.length === piece_size) {
                this.full.push(sum);
            }
        }
        sums.forEach((sum, index) => live.add(piece_key(this.name, index, sum)));
        return sums;
    }

    forget() {
        this.list = null;
        this.full = [];
    }
}

/// Keeps the story that `snapshot()` gives/// Keeps the story that `snapshot()` gives (all of it but its release),
/// once the task that changed it is over, and at once whenever the page is
/// hidden or left: after that, the browser may drop it without a word.
export class StoryKeeper {
    constructor(snapshot) {
        this.snapshot = snapshot;
        this.scheduled = false;
        this.entries = new KeptPieces('entries', encode_entries);
        this.input = new KeptPieces('input', encode_input);
        // The keys of the pieces that this page has kept, once it has kept
        // any.
        this.written = null;
        this.outgrown = false;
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
        if (this.outgrown) {
            return;
        }
        try {
            const { entries, game, ...rest } = this.snapshot();
            const written = this.written ?? new Set();
            const live = new Set();
            const head = {
                release: game_release,
                ...rest,
                entries: this.entries.keep(entries, written, live),
                game: game && { random: game.random, writes: game.writes },
                input: game ? this.input.keep(game.input, written, live) : [],
            };
            if (!game) {
                this.input.forget();
            }
            const payload = JSON.stringify(head);
            sessionStorage.setItem(key, `kestrawn-story ${form} ${checksum(payload)} ${payload}`);
            // The pieces that the head no longer names: of this page, those
            // it wrote; at its first keep, any a page before it left.
            const before = this.written ?? pieces_kept();
            for (const name of before) {
                if (!live.has(name)) {
                    sessionStorage.removeItem(name);
                }
            }
            this.written = live;
        } catch {
            // Storage turned off, or the story larger than it allows: the
            // story plays on, and what was kept before, which it has
            // outgrown, is not returned to. The story only grows, so it is
            // not tried again.
            this.outgrown = true;
            try {
                sessionStorage.removeItem(key);
                for (const name of pieces_kept()) {
                    sessionStorage.removeItem(name);
                }
            } catch {
                // Turned off: nothing was kept.
            }
        }
    }
}
