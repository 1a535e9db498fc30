// What is written to the terminal, in order, for whoever draws on it.

// Writes without a callback that come together (a game's many writes in one
// task, as when it plays a paste of many lines) go to the terminal as one,
// up to this many characters: the terminal's own queue of writes costs it
// a copy of what is left at each of its turns, which many small writes
// would make grow with the square of the story.
const most_at_once = 65536;

/// The terminal's output, kept in order. A write goes to the terminal as
/// it is; `after` computes what to write from the terminal's state once
/// everything written before has been drawn, and holds back whatever is
/// written meanwhile until then.
export class Screen {
    constructor(terminal) {
        this.terminal = terminal;
        this.held = null;
        this.pending = '';
        this.flushing = false;
    }

    write(data, done) {
        if (this.held) {
            this.held.push({ data, done });
        } else if (done) {
            this.flush();
            this.terminal.write(data, done);
        } else {
            this.pending += data;
            if (this.pending.length >= most_at_once) {
                this.flush();
            } else if (!this.flushing) {
                this.flushing = true;
                queueMicrotask(() => {
                    this.flushing = false;
                    this.flush();
                });
            }
        }
    }

    // What was written and is not yet the terminal's, to it now.
    flush() {
        if (this.pending) {
            const data = this.pending;
            this.pending = '';
            this.terminal.write(data);
        }
    }

    after(make) {
        if (this.held) {
            this.held.push({ make });
            return;
        }
        this.flush();
        this.held = [];
        this.terminal.write('', () => {
            const data = make();
            const waiting = this.held;
            this.held = null;
            if (data) {
                this.terminal.write(data);
            }
            for (const step of waiting) {
                if (step.make) {
                    this.after(step.make);
                } else {
                    this.write(step.data, step.done);
                }
            }
        });
    }
}
