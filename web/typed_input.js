// Standard input as the game reads it: what the player has handed over
// (typed ahead or not), one line per read, as a terminal gives it.

export class TypedInput {
    /// `on_read` is called each time the game begins a read.
    constructor(on_read) {
        this.on_read = on_read;
        this.pieces = [];
        this.waiting = null;
    }

    add(bytes) {
        this.pieces.push(bytes);
        if (this.waiting) {
            const wake = this.waiting;
            this.waiting = null;
            wake();
        }
    }

    async read(room) {
        this.on_read();
        while (this.pieces.length === 0) {
            await new Promise(resolve => {
                this.waiting = resolve;
            });
        }
        const piece = this.pieces[0];
        if (piece.length <= room) {
            this.pieces.shift();
            return piece;
        }
        this.pieces[0] = piece.subarray(room);
        return piece.slice(0, room);
    }

    /// Whether nothing handed over is waiting to be read.
    get empty() {
        return this.pieces.length === 0;
    }

    /// Forgets what was handed over and not read: a game that has ended
    /// leaves nothing for the next.
    clear() {
        this.pieces = [];
    }
}
