// The page that plays Kestrawn: a terminal (xterm.js) in which the game,
// compiled to WebAssembly, tells its story. The page is the game's console:
// it shows what the game writes, exactly as written, and hands over the
// lines the player types, edited as a terminal's line mode edits them.
//
// For whoever embeds or tests the page, it tells what happens as events on
// document: "kestrawn-start" when a game starts, "kestrawn-output" for each
// write the game makes ({ stream, bytes }: 1 is standard output, 2 standard
// error), "kestrawn-read" when the game waits for input, and "kestrawn-end"
// when a game has ended ({ status }: the exit status).

import { game_code } from './game_code.js';
import { Terminal } from './xterm.mjs';
import create_kestrawn from './kestrawn.js';
import { LineEditor, Screen } from './line_editor.js';
import { keep_offline } from './offline.js';

// The story's lines are at most 80 columns wide, and are never wrapped
// again: on a narrow screen the font gets smaller instead.
const columns = 80;
const largest_font_size = 17;
const font = '"DejaVu Sans Mono", monospace';

const page = {
    terminal_box: document.getElementById('terminal'),
    story: document.getElementById('story'),
    status: document.getElementById('status'),
    again: document.getElementById('again'),
};

function tell(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail }));
}

// xterm.js's renderer keeps its font and colours in <style> elements of its
// own, which the page's Content-Security-Policy (scripts and styles from the
// page's own files only) would refuse. While the terminal is opened, the
// style elements it makes are stand-ins whose text goes into constructed
// style sheets instead, which that policy allows.
function open_terminal(terminal, box) {
    const make_element = Document.prototype.createElement;
    Document.prototype.createElement = function (name, options) {
        if (String(name).toLowerCase() !== 'style') {
            return make_element.call(this, name, options);
        }
        const stand_in = make_element.call(this, 'kestrawn-style');
        const sheet = new CSSStyleSheet();
        let text = '';
        document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
        Object.defineProperty(stand_in, 'textContent', {
            get: () => text,
            set: value => {
                text = String(value);
                sheet.replaceSync(text);
            },
        });
        return stand_in;
    };
    try {
        terminal.open(box);
    } finally {
        Document.prototype.createElement = make_element;
    }
}

// The font size at which 80 columns fit the terminal's box, by the font's
// own advance (all its characters have the same); measured before the
// terminal opens, so that it is drawn at its size at once.
function font_size_to_fit() {
    const context = document.createElement('canvas').getContext('2d');
    context.font = `100px ${font}`;
    const advance = context.measureText('M'.repeat(columns)).width / 100;
    const width = page.terminal_box.getBoundingClientRect().width;
    return Math.min(largest_font_size, Math.floor((width / advance) * 4) / 4);
}

// The terminal fitted to its box: 80 columns at the largest font size that
// lets them fit (should the terminal's cells come out wider than the font's
// advance), and as many rows as fit in the height.
function fit(terminal) {
    const box = page.terminal_box.getBoundingClientRect();
    const screen = terminal.element.querySelector('.xterm-screen');
    let size = font_size_to_fit();
    if (terminal.options.fontSize !== size) {
        terminal.options.fontSize = size;
    }
    while (screen.getBoundingClientRect().width > box.width && size > 2) {
        size -= 0.25;
        terminal.options.fontSize = size;
    }
    const row_height = screen.getBoundingClientRect().height / terminal.rows;
    const rows = Math.max(8, Math.floor(box.height / row_height));
    if (rows !== terminal.rows) {
        terminal.resize(columns, rows);
    }
}

// What the screen reader reads: each entry of the story as a paragraph of
// its own, its lines joined as the sentences they are, in a live region.
class StoryLog {
    constructor(element) {
        this.element = element;
        this.decoders = new Map();
    }

    add(stream, bytes) {
        if (!this.decoders.has(stream)) {
            this.decoders.set(stream, new TextDecoder());
        }
        const text = this.decoders.get(stream).decode(bytes, { stream: true });
        const paragraph = text
            .split('\n')
            .map(line => line.trim())
            .filter(line => line)
            .join(' ');
        if (paragraph) {
            const element = document.createElement('p');
            element.textContent = paragraph;
            this.element.append(element);
        }
    }

    mark_new_game(first) {
        this.decoders.clear();
        if (!first) {
            const element = document.createElement('p');
            element.textContent = 'A new game begins.';
            this.element.append(element);
        }
    }
}

// Standard input as the game reads it: what the player has handed over
// (typed ahead or not), one line per read, as a terminal gives it.
class TypedInput {
    constructor() {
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
        tell('kestrawn-read', {});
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

    clear() {
        this.pieces = [];
    }
}

async function play_one_game(terminal, screen, input, log) {
    const code = await game_code;
    const game = await create_kestrawn({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then(instance => receive(instance, code));
            return {};
        },
        page: {
            write(stream, bytes) {
                screen.write(bytes);
                log.add(stream, bytes);
                tell('kestrawn-output', { stream, bytes });
            },
            read: room => input.read(room),
        },
    });
    tell('kestrawn-start', {});
    return game.ccall('main', 'number', [], [], { async: true });
}

// Opens the terminal on the page once its font is there (the terminal
// measures its cells when it opens), fits it to the screen and keeps it fitted.
async function show(terminal) {
    await document.fonts.load(`16px ${font}`, 'thanks for playing~\u2665');
    terminal.options.fontSize = font_size_to_fit();
    open_terminal(terminal, page.terminal_box);
    const textarea = terminal.textarea;
    textarea.setAttribute('inputmode', 'text');
    textarea.setAttribute('enterkeyhint', 'send');
    textarea.setAttribute('aria-label', 'Your answer: type it and press Enter');
    fit(terminal);
    const refit = () => fit(terminal);
    window.addEventListener('resize', refit);
    window.visualViewport?.addEventListener('resize', refit);
    terminal.focus();
}

async function main() {
    const terminal = new Terminal({
        cols: columns,
        rows: 24,
        convertEol: true,
        cursorBlink: true,
        fontFamily: font,
        fontSize: largest_font_size,
        scrollback: 5000,
        theme: { background: '#101418', foreground: '#e8e6e3', cursor: '#f0c674' },
    });
    // The first game starts at once, while the terminal waits for its font:
    // what it writes meanwhile is kept, and drawn when the terminal opens.
    show(terminal).catch(error => {
        page.status.textContent = `The page could not show the story: ${error.message}`;
    });

    const screen = new Screen(terminal);
    const input = new TypedInput();
    const log = new StoryLog(page.story);
    const editor = new LineEditor(terminal, screen, bytes => input.add(bytes));
    let playing = false;
    let start_again = null;
    terminal.onData(data => {
        if (playing) {
            editor.take(data);
        } else if (start_again && /[\r\n]/.test(data)) {
            start_again();
        }
    });
    keep_offline();

    for (let first = true; ; first = false) {
        log.mark_new_game(first);
        if (!first) {
            // The cursor comes back, and the last game stays above the new one.
            screen.write('\x1b[?25h\n\x1b[2m\u2500\u2500\u2500\u2500 a new game \u2500\u2500\u2500\u2500\x1b[0m\n\n');
        }
        page.status.textContent = 'Type a number and press Enter.';
        page.again.hidden = true;
        playing = true;
        terminal.focus();
        let status;
        try {
            status = await play_one_game(terminal, screen, input, log);
        } catch (error) {
            status = null;
            page.status.textContent = `The game could not run: ${error.message}`;
        }
        playing = false;
        input.clear();
        editor.clear();
        // Nothing more is read: no cursor waits for typing.
        screen.write('\x1b[?25l');
        tell('kestrawn-end', { status });
        if (status !== null) {
            page.status.textContent =
                status === 0
                    ? 'The story is over. Press Enter or the button to play again.'
                    : `The story stopped on a failure (exit status ${status}). Press Enter or the button to play again.`;
        }
        page.again.hidden = false;
        await new Promise(resolve => {
            start_again = resolve;
            page.again.onclick = resolve;
        });
        start_again = null;
        page.again.onclick = null;
    }
}

main().catch(error => {
    page.status.textContent = `The page could not start: ${error.message}`;
});
