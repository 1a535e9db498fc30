// The one record of the story told so far: what each game wrote, the lines
// the player handed over (as they were typed, with the line feed of their
// Enter), where each game ended and where the next began. Every view draws
// itself from it, so that a view shown for the first time mid-game, or
// shown again, tells the same story, with nothing lost and nothing twice.

/// What the record holds, entry by entry:
///   { kind: 'told', stream, text }   a write of the game, decoded
///   { kind: 'typed', text }          a line handed over (or Ctrl+D's piece)
///   { kind: 'ended' }                a game is over: nothing more is read
///   { kind: 'new_game' }             another game begins below the last
export class Transcript {
    constructor() {
        this.entries = [];
        this.listeners = [];
        this.decoders = new Map();
    }

    /// Calls `listener` with every entry from now on.
    subscribe(listener) {
        this.listeners.push(listener);
    }

    add(entry) {
        this.entries.push(entry);
        for (const listener of this.listeners) {
            listener(entry);
        }
    }

    told(stream, bytes) {
        const text = this.decode(stream, bytes);
        if (text) {
            this.add({ kind: 'told', stream, text });
        }
    }

    /// A write of the game as text, decoded as told() decodes it but not
    /// added: a game played again up to where the story stands tells what
    /// is already here, and goes on from the same place in its UTF-8.
    decode(stream, bytes) {
        if (!this.decoders.has(stream)) {
            this.decoders.set(stream, new TextDecoder());
        }
        return this.decoders.get(stream).decode(bytes, { stream: true });
    }

    /// The entries of a story kept before (kept_story.js), each added as
    /// it was when it came.
    restore(entries) {
        for (const entry of entries) {
            this.add(entry);
        }
    }

    typed(text) {
        if (text) {
            this.add({ kind: 'typed', text });
        }
    }

    ended() {
        this.add({ kind: 'ended' });
    }

    new_game() {
        this.decoders.clear();
        this.add({ kind: 'new_game' });
    }

    /// The story as a terminal shows it, as plain text: the game's writes
    /// and the typed lines in the order they came, and a rule between games.
    text() {
        return this.entries.map(plain_text).join('');
    }
}

export const new_game_rule = '\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500';

function plain_text(entry) {
    switch (entry.kind) {
        case 'told':
        case 'typed':
            return entry.text;
        case 'new_game':
            return `\n${new_game_rule}\n\n`;
        default:
            return '';
    }
}
