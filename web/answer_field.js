// The one field the player types into, in either view: a real text field,
// so that the browser does what a keyboard needs (an input method's
// composition, dead keys, dictation, swiped words, its accessibility), and
// its value, read whole at each change, is the line as typed, once, however
// the keys arrived. On top of the browser's own editing it keeps a
// terminal's line discipline: Enter hands the line over; Backspace takes
// back a whole grapheme (a letter with its accents, an emoji with its
// modifiers); Ctrl+U takes back the line and Ctrl+W the last word; Ctrl+D
// hands over what is typed without a line end, and on an empty line is the
// end of input; a tab inside a line is text; a paste of several lines is
// several lines.

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
// Control characters are not a line's text (a tab is).
const control = /[\x00-\x08\x0a-\x1f\x7f-\x9f]/g;
const line_break = /\r\n|\r|\n/;
const moves = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

function last_grapheme_start(text) {
    const pieces = Array.from(graphemes.segment(text));
    return pieces.length > 0 ? pieces.at(-1).index : 0;
}

function last_word_start(text) {
    const pieces = Array.from(graphemes.segment(text), piece => piece.segment);
    let at = pieces.length;
    while (at > 0 && /^\s+$/u.test(pieces[at - 1])) {
        at -= 1;
    }
    while (at > 0 && !/^\s+$/u.test(pieces[at - 1])) {
        at -= 1;
    }
    return pieces.slice(0, at).join('').length;
}

export class AnswerField {
    /// The field takes what is typed into `input`, and tells it to the
    /// handlers that listen() gives it.
    constructor(input) {
        this.input = input;
        this.listen({ on_change: () => {}, on_line: () => {}, on_enter: () => {} });
        this.taking = false;
        // A terminal's cursor stays at the line's end.
        this.caret_at_end = false;
        input.addEventListener('keydown', event => this.key(event));
        input.addEventListener('beforeinput', event => this.before_input(event));
        input.addEventListener('input', () => this.changed(true));
        input.addEventListener('paste', event => this.paste(event));
    }

    /// `on_change(value, typed)` follows every change of the line (`typed`
    /// when the player made it, not the page); `on_line(text)`
    /// takes each line handed over (with its line feed, or without it for
    /// Ctrl+D); `on_enter()` is Enter on a field that hands nothing over
    /// (`taking` is false: no game is playing).
    listen({ on_change, on_line, on_enter }) {
        Object.assign(this, { on_change, on_line, on_enter });
    }

    get value() {
        return this.input.value;
    }

    focus() {
        this.input.focus({ preventScroll: true });
    }

    /// Puts back the line being typed, as a story returned to had it.
    set(text) {
        this.input.value = text;
        this.changed();
    }

    /// Empties the field, as a game ends or begins.
    clear() {
        this.input.value = '';
        this.on_change('');
    }

    changed(typed = false) {
        const text = this.input.value.replace(control, '');
        if (text !== this.input.value) {
            this.input.value = text;
        }
        this.on_change(this.input.value, typed);
    }

    key(event) {
        // While an input method composes, its keys are its own.
        if (event.isComposing || event.keyCode === 229) {
            return;
        }
        const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
        const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
        const letter = event.key.length === 1 ? event.key.toLowerCase() : '';
        if (event.key === 'Enter' && !event.shiftKey && plain) {
            this.enter();
        } else if (ctrl && letter === 'd') {
            this.hand_over('');
        } else if (ctrl && letter === 'u') {
            this.replace_before_caret(() => 0);
        } else if (ctrl && letter === 'w') {
            this.replace_before_caret(last_word_start);
        } else if (event.key === 'Tab' && plain && !event.shiftKey && this.input.value) {
            // A tab is text in a line; on an empty line it leaves the field,
            // as it does anywhere on a page.
            this.insert('\t');
        } else if (this.caret_at_end && moves.has(event.key)) {
            // Nothing to do but to keep the caret where the terminal draws it.
        } else {
            return;
        }
        event.preventDefault();
    }

    before_input(event) {
        const collapsed = this.input.selectionStart === this.input.selectionEnd;
        if (event.inputType === 'deleteContentBackward' && collapsed && event.cancelable && !event.isComposing) {
            event.preventDefault();
            this.replace_before_caret(last_grapheme_start);
        } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
            event.preventDefault();
            this.enter();
        }
    }

    // The clipboard's text goes in where the caret is; each line end in it
    // hands a line over, as it would at a terminal.
    paste(event) {
        event.preventDefault();
        this.insert(event.clipboardData?.getData('text/plain') ?? '');
    }

    // A line that a line end closes goes on as it is, rather than through
    // the field, which holds only so much (WebKit's, 524,288 characters):
    // only the last, which goes on being typed, is put in the field.
    insert(text) {
        const lines = text.split(line_break).map(line => line.replace(control, ''));
        const { selectionStart: start, selectionEnd: end } = this.input;
        if (lines.length === 1) {
            this.input.setRangeText(lines[0], start, end, 'end');
        } else {
            const value = this.input.value;
            const last = lines.pop();
            lines[0] = value.slice(0, start) + lines[0] + value.slice(end);
            for (const line of lines) {
                this.input.value = '';
                this.enter_line(line);
            }
            this.input.value = last;
        }
        this.changed(true);
    }

    replace_before_caret(new_start) {
        const caret = this.input.selectionStart;
        const before = this.input.value.slice(0, caret);
        this.input.setRangeText('', new_start(before), caret, 'end');
        this.changed(true);
    }

    enter() {
        const line = this.input.value;
        this.input.value = '';
        this.enter_line(line);
    }

    // Enter at the end of `line`, which the field no longer holds.
    enter_line(line) {
        const taking = this.taking;
        if (taking) {
            this.on_line(line + '\n');
        }
        this.changed();
        if (!taking) {
            this.on_enter();
        }
    }

    // The line goes to the game as it is, ended by `end`; the field is
    // empty for the next.
    hand_over(end) {
        if (!this.taking) {
            return;
        }
        const line = this.input.value;
        this.input.value = '';
        this.on_line(line + end);
        this.on_change('');
    }
}
