// One game, in a fresh instance of the game's module (the game compiled to
// WebAssembly, and its glue): the page's side of it, Module.page, draws the
// bytes the game asks for, takes its writes and hands it the input.
//
// `record` is the game's own: the bytes it has drawn (`random`), which it
// draws again in order before it draws new ones, and how many writes it has
// made (`writes`). With `replay`, the text that the story shows of this
// game, the instance plays the game again up to where the story stands:
// what it writes, up to as many writes as `record` counts, is checked
// against that text rather than told, no read is told, and once it has
// caught up, `caught_up()` is called and the game goes on as any other.

import create_kestrawn from './kestrawn.js';
import { tell } from './events.js';
import { game_code } from './game_code.js';

class PageSide {
    constructor({ transcript, input, record, replay, on_change, caught_up }) {
        Object.assign(this, { transcript, input, record, replay, on_change, caught_up });
        this.live = replay === null;
        this.drawn = 0;
        this.replayed = 0;
        this.checked = 0;
        this.strayed = false;
    }

    /// The game is where the story stands, if it told the story shown.
    catch_up() {
        if (this.checked !== this.replay.length) {
            this.strayed = true;
            return;
        }
        this.live = true;
        tell('kestrawn-start', { returned: true });
        this.caught_up();
    }

    begin() {
        if (this.live) {
            tell('kestrawn-start', {});
        } else if (this.record.writes === 0) {
            this.catch_up();
        }
    }

    random(bytes) {
        const { record } = this;
        const kept = Math.max(0, Math.min(bytes.length, record.random.length - this.drawn));
        bytes.set(record.random.slice(this.drawn, this.drawn + kept));
        if (kept < bytes.length) {
            const fresh = bytes.subarray(kept);
            crypto.getRandomValues(fresh);
            record.random.push(...fresh);
            this.on_change();
        }
        this.drawn += bytes.length;
    }

    write(stream, bytes) {
        if (this.strayed) {
            return;
        }
        if (this.live) {
            this.record.writes += 1;
            this.transcript.told(stream, bytes);
            tell('kestrawn-output', { stream, bytes });
            this.on_change();
            return;
        }
        const text = this.transcript.decode(stream, bytes);
        if (!this.replay.startsWith(text, this.checked)) {
            this.strayed = true;
            return;
        }
        this.checked += text.length;
        this.replayed += 1;
        if (this.replayed === this.record.writes) {
            this.catch_up();
        }
    }

    read(room) {
        if (!this.live && this.input.empty) {
            this.strayed = true;
        }
        if (this.strayed) {
            throw new Error('the game strayed from the story it plays again');
        }
        return this.input.read(room);
    }
}

// A fresh instance of the game's module, with `side` as its page. The glue
// waits for the instance for ever if it is never given one: an instance
// that cannot be made fails instead.
async function instance(side) {
    const code = await game_code;
    let not_made;
    const unmade = new Promise((_, reject) => {
        not_made = reject;
    });
    const made = create_kestrawn({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then(result => receive(result, code), not_made);
            return {};
        },
        page: {
            random: bytes => side.random(bytes),
            write: (stream, bytes) => side.write(stream, bytes),
            read: room => side.read(room),
        },
    });
    return Promise.race([unmade, made]);
}

/// Plays one game. Resolves to its exit status, or to `strayed` when the
/// game played again told another story than the one shown, or wanted
/// more input than was kept for it.
export async function play_one_game({ transcript, input, record, replay = null, on_change, caught_up }) {
    const side = new PageSide({ transcript, input, record, replay, on_change, caught_up });
    const game = await instance(side);
    // The game begins in a task of its own. An engine may settle
    // WebAssembly's promise as it lays the page out, and its reactions then
    // run after a resize observer's call: the opening, written into the
    // story there, would resize it within the browser's round of resize
    // observations, which the browser reports as an error.
    await new Promise(resolve => setTimeout(resolve));
    side.begin();
    const status = await game.ccall('main', 'number', [], [], { async: true });
    return side.live && !side.strayed ? { status } : { strayed: true };
}
