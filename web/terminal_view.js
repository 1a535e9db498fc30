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

// The story's lines are at most 80 columns wide. On a narrow screen the
// font gets smaller, down to the smallest size that can still be read;
// below that (a phone's screen) the terminal has the columns that fit, and
// wraps the story's lines as a terminal of that width does (a resize
// reflows them): its text is never cut, and nothing pans sideways.
const columns = 80;
const largest_font_size = 17;
const smallest_font_size = 12;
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

// The font size at which 80 columns fit `width`, by the font's own advance
// (all its characters have the same); measured before the terminal opens,
// so that it is drawn at its size at once.
function advance() {
    const context = document.createElement('canvas').getContext('2d');
    context.font = `100px ${font}`;
    return context.measureText('M'.repeat(columns)).width / 100 / columns;
}

function font_size_to_fit(width) {
    if (width <= 0) {
        return largest_font_size;
    }
    const size = Math.floor((width / (advance() * columns)) * 4) / 4;
    return Math.max(smallest_font_size, Math.min(largest_font_size, size));
}

// The columns that fit `width` at the font size `size`, 80 at most.
function columns_to_fit(width, size) {
    return Math.max(20, Math.min(columns, Math.floor(width / (advance() * size))));
}

// An element's padding, left and right (or, with `vertical`, top and
// bottom), in pixels; and with `border`, its border's width too.
function padding(element, vertical = false, border = false) {
    const style = getComputedStyle(element);
    const sides = vertical ? ['top', 'bottom'] : ['left', 'right'];
    return sides.reduce(
        (sum, side) =>
            sum + parseFloat(style.getPropertyValue(`padding-${side}`)) +
            (border ? parseFloat(style.getPropertyValue(`border-${side}-width`)) : 0),
        0,
    );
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

// The keys that scroll the story while the terminal has the focus, as a
// terminal's own scroll keys do.
const scroll_keys = {
    ArrowUp: terminal => terminal.scrollLines(-1),
    ArrowDown: terminal => terminal.scrollLines(1),
    PageUp: terminal => terminal.scrollPages(-1),
    PageDown: terminal => terminal.scrollPages(1),
    Home: terminal => terminal.scrollToTop(),
    End: terminal => terminal.scrollToBottom(),
};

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
        // A font set may settle its promise as the browser lays the page out
        // (WebKit may), and what waits for it then goes on right after a
        // resize observer's call: a terminal opened there would be laid out
        // and observed within the browser's round of resize observations,
        // which it reports as an error, a loop of resizes. It opens in a
        // task of its own.
        await new Promise(resolve => setTimeout(resolve));
        return new TerminalView(box, transcript, answer, rule);
    }

    constructor(box, transcript, answer, rule) {
        this.box = box;
        this.rule = rule;
        this.answer = answer;
        // A marker on a new game's rule while its opening is read.
        this.opening = null;
        const room = this.room();
        const size = font_size_to_fit(room);
        this.terminal = new Terminal({
            cols: columns_to_fit(room, size),
            rows: 24,
            convertEol: true,
            cursorBlink: true,
            cursorInactiveStyle: 'outline',
            // The answer field takes the keys; the terminal only shows them.
            disableStdin: true,
            fontFamily: font,
            fontSize: size,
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
        this.reached_by_keys();
        this.screen = new Screen(this.terminal);
        // xterm.js draws no cursor until its own input has had the focus or
        // a key, and here it never has: the switch back to the main screen
        // (where the terminal already is, so it changes nothing else) tells
        // it to draw the cursor from the start, where the answer will be echoed.
        this.screen.write('\x1b[?1047l');
        this.editor = new LineEditor(this.terminal, this.screen);
        // Its size is known before the story is drawn, which is drawn at
        // that size at once.
        this.fit();
        for (const entry of transcript.entries) {
            this.draw(entry);
        }
        transcript.subscribe(entry => this.draw(entry));
        // The room changes with the window, a phone's keyboard, and the
        // footer's text. A fit changes sizes in turn (the box's width, the
        // page's column, and with it the footer's lines): made in the next
        // frame, once for all the changes of this one, it is not a change
        // that this frame's observers must be told of again, which the
        // browser would report as an error (a loop of resizes).
        // A terminal just shown is fitted once it has drawn (shown()): until
        // then it may not know yet that it is on the screen, and a resize it
        // is told then changes its rows but not the sizes it draws and
        // scrolls by.
        this.fitting = 0;
        new ResizeObserver(() => {
            this.fitting ||= requestAnimationFrame(() => {
                this.fitting = 0;
                if (!this.drawing) {
                    this.fit();
                }
            });
        }).observe(box.parentElement);
    }

    /// The terminal's box is in the page's tab order, between the story
    /// and the field: with the focus there, the arrows, Page Up and Down,
    /// Home and End scroll the story, and Tab goes on to the field. Its
    /// cursor says where the keys go, as a terminal's does: solid while they
    /// go into the story (the field has the focus), hollow while they do not;
    /// and its edge takes the player's colour then (page.css).
    reached_by_keys() {
        const box = this.box;
        box.tabIndex = 0;
        box.setAttribute('role', 'region');
        box.setAttribute('aria-label', 'The story in a terminal; the arrow keys scroll it');
        box.addEventListener('keydown', event => {
            const scroll = scroll_keys[event.key];
            if (event.target === box && scroll && !event.ctrlKey && !event.altKey && !event.metaKey) {
                event.preventDefault();
                scroll(this.terminal);
            }
        });
        const follow_the_focus = () => {
            const typing = document.activeElement === this.answer.input;
            box.classList.toggle('typing', typing);
            const style = typing ? 'block' : 'outline';
            if (this.terminal.options.cursorInactiveStyle !== style) {
                this.terminal.options.cursorInactiveStyle = style;
                const cursor = this.terminal.buffer.active.cursorY;
                this.terminal.refresh(cursor, cursor);
            }
        };
        document.addEventListener('focusin', follow_the_focus);
        document.addEventListener('focusout', follow_the_focus);
        window.addEventListener('blur', follow_the_focus);
        window.addEventListener('focus', follow_the_focus);
        follow_the_focus();
    }

    /// The width of the terminal's scroll bar, which stands beside its
    /// columns (xterm.js draws its own, over the edge of its screen, with the
    /// width it is given whether or not there is anything to scroll yet).
    scroll_bar() {
        const bar = this.terminal.element.querySelector('.xterm-scrollable-element > .scrollbar.vertical');
        return bar ? parseFloat(bar.style.width) || bar.offsetWidth : 0;
    }

    /// The width that the terminal's columns and its scroll bar may take:
    /// what its box's container holds, less the box's own edge.
    room() {
        const holder = this.box.parentElement;
        return holder.clientWidth - padding(holder) - padding(this.box, false, true);
    }

    draw(entry) {
        switch (entry.kind) {
            case 'told':
                this.screen.write(entry.text);
                break;
            case 'typed':
                this.typing();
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
                this.rule_at_the_top();
                break;
        }
    }

    /// A new game is read from its top, as after a terminal's `clear`: the
    /// rule that begins it is scrolled up to the screen's first row (the
    /// last game a scroll away above it), and the game goes on below it.
    /// Until the player types, a screen that gains rows (which a terminal
    /// fills from the lines above) has the rule scrolled up to it again.
    rule_at_the_top() {
        this.screen.after(() => {
            this.opening?.dispose();
            this.opening = this.terminal.registerMarker(-2) ?? null;
            return this.rule_up();
        });
    }

    // What scrolls the rule up to the top row, the cursor staying with the
    // text: line feeds at the bottom row, which push the rows above the
    // rule into the lines above the screen.
    rule_up() {
        if (!this.opening || this.opening.isDisposed) {
            return '';
        }
        const buffer = this.terminal.buffer.active;
        const rows = this.opening.line - buffer.baseY;
        if (rows <= 0) {
            return '';
        }
        const back = `\x1b[${buffer.cursorY - rows + 1};${buffer.cursorX + 1}H`;
        return `\x1b[${this.terminal.rows};1H${'\n'.repeat(rows)}${back}`;
    }

    /// Shows the line being typed, as the answer field holds it.
    show_line(text) {
        if (text) {
            this.typing();
        }
        this.editor.show(text);
    }

    /// The player types: the opening has been read.
    typing() {
        this.opening?.dispose();
        this.opening = null;
    }

    /// The terminal fitted to its room: 80 columns at the largest font size
    /// that lets them fit, with its scroll bar (should the terminal's cells
    /// come out wider than the font's advance, a size smaller); where they
    /// do not fit at the smallest size, the columns that do. Its box is as
    /// wide as they are, so that the scroll bar stands at their edge; and
    /// it has as many rows as fit in the height.
    fit() {
        if (this.box.getBoundingClientRect().width === 0) {
            return;
        }
        const terminal = this.terminal;
        const screen = terminal.element.querySelector('.xterm-screen');
        const room = this.room() - this.scroll_bar();
        let size = font_size_to_fit(room);
        if (terminal.options.fontSize !== size) {
            terminal.options.fontSize = size;
        }
        const cell = () => screen.getBoundingClientRect().width / terminal.cols;
        while (cell() * columns > room && size > smallest_font_size) {
            size -= 0.25;
            terminal.options.fontSize = size;
        }
        const cols = Math.max(20, Math.min(columns, Math.floor(room / cell())));
        const width = Math.ceil(cell() * cols) + this.scroll_bar();
        terminal.element.style.width = `${width}px`;
        // The page's column as wide as the terminal's box (page.css).
        document.documentElement.style.setProperty(
            '--terminal-width',
            `${width + padding(this.box, false, true)}px`,
        );
        // (The box's inner height. A row's height is its element's: the
        // screen's own is drawn anew only a frame after a resize.)
        const row = terminal.element.querySelector('.xterm-rows > div');
        const row_height = row?.getBoundingClientRect().height || screen.getBoundingClientRect().height / terminal.rows;
        const height = this.box.clientHeight - padding(this.box, true);
        const rows = Math.max(8, Math.floor(height / row_height));
        if (cols !== terminal.cols) {
            this.reflow(cols, rows);
        } else if (rows !== terminal.rows) {
            terminal.resize(cols, rows);
            this.to_the_newest_line();
            this.screen.after(() => this.rule_up());
        }
    }

    /// The story wrapped again at `cols` columns. The line being typed is
    /// taken back first and typed again after, where the reflowed story
    /// puts its end: where its graphemes were drawn is known only as drawn.
    reflow(cols, rows) {
        const typed = this.editor.text;
        this.editor.show('');
        this.screen.after(() => {
            this.terminal.resize(cols, rows);
            this.to_the_newest_line();
            return this.rule_up();
        });
        this.editor.show(typed);
    }

    /// Fits the terminal to its box as it is shown, with the newest line in
    /// sight. A terminal that was hidden lays itself out again only once it
    /// knows it is on the screen again, which it tells by drawing: until
    /// then, its cells and its scroll box have the sizes it had, and a fit
    /// or a scroll would go by those. So the fit and the scroll wait for
    /// that drawing, which the refresh asks for.
    shown() {
        this.drawing?.dispose();
        this.drawing = this.terminal.onRender(() => {
            this.drawing.dispose();
            this.drawing = null;
            this.fit();
            this.scroll_to_the_newest_line_drawn();
        });
        this.terminal.refresh(0, this.terminal.rows - 1);
    }

    /// Scrolls to the newest line once the terminal has drawn at the size
    /// it has been given. Until then its scroll box keeps the height it had:
    /// a scroll would stop short of the newest line by the rows it lost, and
    /// a scroll of none would put it back where the box stood.
    to_the_newest_line() {
        this.newest?.dispose();
        this.newest = this.terminal.onRender(() => {
            this.newest.dispose();
            this.newest = null;
            this.scroll_to_the_newest_line_drawn();
        });
    }

    /// Scrolls to the newest line, from within the terminal's call that it
    /// has drawn: its scroll box takes the size drawn after that call, in
    /// the same frame (xterm.js's viewport), so the scroll waits for the end
    /// of the frame's work. A terminal at its newest line already stays there.
    scroll_to_the_newest_line_drawn() {
        queueMicrotask(() => {
            const buffer = this.terminal.buffer.active;
            if (buffer.viewportY !== buffer.baseY) {
                this.terminal.scrollToBottom();
            }
        });
    }
}
