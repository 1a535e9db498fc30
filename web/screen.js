// What is written to the terminal, in order, for whoever draws on it.

/// The terminal's output, kept in order. A write goes to the terminal as
/// it is; `after` computes what to write from the terminal's state once
/// everything written before has been drawn, and holds back whatever is
/// written meanwhile until then.
export class Screen {
    constructor(terminal) {
        this.terminal = terminal;
        this.held = null;
    }

    write(data, done) {
        if (this.held) {
            this.held.push({ data, done });
        } else {
            this.terminal.write(data, done);
        }
    }

    after(make) {
        if (this.held) {
            this.held.push({ make });
            return;
        }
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
