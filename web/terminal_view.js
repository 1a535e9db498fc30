// The terminal view: the story in a terminal (xterm.js), 80 columns wide,
// exactly as the game writes it, with the line being typed echoed as a
// terminal's line discipline echoes it. This module, with xterm.js, is the
// site's second chunk, which views.js imports only when the view is first
// shown; its style sheet and the font are fetched then too. The terminal
// then draws the whole story told so far, from the transcript, and each
// entry after it as it comes.

import { Terminal } from './xterm.mjs';
// The style sheet's address, under the name the build gives it (its
// bundler's file loader).
import xterm_style from './xterm.css';
import { LineEditor } from './line_editor.js';
import { Screen } from './screen.js';

// The story's lines are at most 80 columns wide, and are never wrapped
// again: on a narrow screen the font gets smaller instead.
const columns = 80;
const largest_font_size = 17;
const font = '"DejaVu Sans Mono", monospace';

// xterm.js's style sheet, before the page's own so that the page's rules win.
function load_style_sheet() {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = xterm_style;
    const loaded = new Promise((resolve, reject) => {
        link.onload = resolve;
        link.onerror = () => reject(new Error('xterm.css could not be loaded'));
    });
    document.head.insertBefore(link, document.querySelector('link[rel="stylesheet"]'));
    return loaded;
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
function font_size_to_fit(box) {
    const context = document.createElement('canvas').getContext('2d');
    context.font = `100px ${font}`;
    const advance = context.measureText('M'.repeat(columns)).width / 100;
    const width = box.getBoundingClientRect().width;
    if (width === 0) {
        return largest_font_size;
    }
    return Math.min(largest_font_size, Math.floor((width / advance) * 4) / 4);
}

// The terminal's colours are the page's (page.css), in the system's
// scheme: its ground and text, the player's colour for the cursor, the
// ground of selected text, and the rule between games in the palette's
// grey, which is the rule's colour.
const dark_scheme = matchMedia('(prefers-color-scheme: dark)');

function page_theme() {
    const style = getComputedStyle(document.documentElement);
    const colour = name => style.getPropertyValue(name).trim();
    return {
        background: colour('--ground'),
        foreground: colour('--text'),
        cursor: colour('--accent'),
        cursorAccent: colour('--ground'),
        brightBlack: colour('--rule'),
        selectionBackground: colour('--selection'),
    };
}

export class TerminalView {
    /// Fetches the terminal's style sheet and the font, and opens the
    /// terminal in `box` with the story of `transcript`; `answer` is the
    /// field the player types in, `rule` the line between games. (This
    /// chunk imports nothing of the page's first one, which would otherwise
    /// be split into a third.)
    static async open(box, transcript, answer, rule) {
        await Promise.all([
            load_style_sheet(),
            document.fonts.load(`16px ${font}`, 'thanks for playing~\u2665'),
        ]);
        return new TerminalView(box, transcript, answer, rule);
    }

    constructor(box, transcript, answer, rule) {
        this.box = box;
        this.rule = rule;
        this.terminal = new Terminal({
            cols: columns,
            rows: 24,
            convertEol: true,
            cursorBlink: true,
            cursorInactiveStyle: 'block',
            // The answer field takes the keys; the terminal only shows them.
            disableStdin: true,
            fontFamily: font,
            fontSize: font_size_to_fit(box),
            scrollback: 5000,
            theme: page_theme(),
        });
        dark_scheme.addEventListener('change', () => {
            this.terminal.options.theme = page_theme();
        });
        open_terminal(this.terminal, box);
        // The terminal's own input is never typed into: a click that gives
        // it the focus gives it to the answer field.
        const textarea = this.terminal.textarea;
        textarea.tabIndex = -1;
        textarea.setAttribute('aria-hidden', 'true');
        textarea.addEventListener('focus', () => answer.focus());
        this.screen = new Screen(this.terminal);
        // xterm.js draws no cursor until its own input has had the focus or
        // a key, and here it never has: the switch back to the main screen
        // (where the terminal already is, so it changes nothing else) tells
        // it to draw the cursor from the start, where the answer will be echoed.
        this.screen.write('\x1b[?1047l');
        this.editor = new LineEditor(this.terminal, this.screen);
        for (const entry of transcript.entries) {
            this.draw(entry);
        }
        transcript.subscribe(entry => this.draw(entry));
        this.fit();
        // The box changes with the window, a phone's keyboard, and the
        // footer's text.
        new ResizeObserver(() => this.fit()).observe(box);
    }

    draw(entry) {
        switch (entry.kind) {
            case 'told':
                this.screen.write(entry.text);
                break;
            case 'typed':
                this.editor.commit(entry.text);
                break;
            case 'ended':
                // Nothing more is read: no cursor waits for typing.
                this.editor.clear();
                this.screen.write('\x1b[?25l');
                break;
            case 'new_game':
                // The cursor comes back, and the last game stays above the new one.
                this.screen.write(`\x1b[?25h\n\x1b[90m${this.rule}\x1b[0m\n\n`);
                break;
        }
    }

    /// Shows the line being typed, as the answer field holds it.
    show_line(text) {
        this.editor.show(text);
    }

    /// The terminal fitted to its box: 80 columns at the largest font size
    /// that lets them fit (should the terminal's cells come out wider than
    /// the font's advance), and as many rows as fit in the height.
    fit() {
        const box = this.box.getBoundingClientRect();
        if (box.width === 0) {
            return;
        }
        const terminal = this.terminal;
        const screen = terminal.element.querySelector('.xterm-screen');
        let size = font_size_to_fit(this.box);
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

    /// Fits the terminal to its box as it is shown, with the newest line in sight.
    shown() {
        this.fit();
        this.terminal.scrollToBottom();
    }
}
