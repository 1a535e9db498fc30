// The page that plays Kestrawn: the game, compiled to WebAssembly, tells its
// story, and the page is its console. It keeps one transcript of the story
// (transcript.js), which two views show: text that reflows, at the
// browser's own size (reading_view.js), and a terminal of 80 columns
// (terminal_view.js); one answer field takes what the player types in
// either (answer_field.js), and one live region gives it to a screen reader
// (story_log.js). This module only wires them and plays the games, one
// after the other.
//
// For whoever embeds or tests the page, it tells what happens as events on
// document: "kestrawn-start" when a game starts, "kestrawn-output" for each
// write the game makes ({ stream, bytes }: 1 is standard output, 2 standard
// error), "kestrawn-read" when the game waits for input, and "kestrawn-end"
// when a game has ended ({ status }: the exit status).

import { game_code } from './game_code.js';
import create_kestrawn from './kestrawn.js';
import { AnswerField } from './answer_field.js';
import { ReadingView } from './reading_view.js';
import { save_story } from './save_story.js';
import { StoryLog } from './story_log.js';
import { Transcript } from './transcript.js';
import { TypedInput } from './typed_input.js';
import { chosen_view, keep_view } from './view_choice.js';

const element = id => document.getElementById(id);
const page = {
    story_box: element('story-box'),
    reading: element('reading'),
    terminal: element('terminal'),
    answer_row: element('answer-row'),
    answer: element('answer'),
    story: element('story'),
    status: element('status'),
    again: element('again'),
    switch_view: element('switch-view'),
    save: element('save'),
};

const encoder = new TextEncoder();

function tell(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail }));
}

async function play_one_game(transcript, input) {
    const code = await game_code;
    const game = await create_kestrawn({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then(instance => receive(instance, code));
            return {};
        },
        page: {
            write(stream, bytes) {
                transcript.told(stream, bytes);
                tell('kestrawn-output', { stream, bytes });
            },
            read: room => input.read(room),
        },
    });
    tell('kestrawn-start', {});
    return game.ccall('main', 'number', [], [], { async: true });
}

function ending_status(status) {
    return status === 0
        ? 'The story is over. Press Enter or the button to play again.'
        : `The story stopped on a failure (exit status ${status}). Press Enter or the button to play again.`;
}

async function main() {
    const transcript = new Transcript();
    const log = new StoryLog(page.story);
    transcript.subscribe(entry => log.show(entry));
    const input = new TypedInput(() => tell('kestrawn-read', {}));

    let status_text = '';
    const set_status = text => {
        status_text = text;
        page.status.textContent = text;
    };
    let view = null;
    let terminal = null; // the terminal view, once it has been shown
    let playing = false;
    let start_again = null;
    // The answer stays in sight once the player has begun to answer (the
    // opening scene is read from its top).
    let following = false;
    const keep_in_view = () => {
        if (following && view === 'reading') {
            page.answer_row.scrollIntoView({ block: 'end' });
        }
    };
    const reading = new ReadingView(page.reading, keep_in_view);
    transcript.subscribe(entry => reading.show(entry));

    const answer = new AnswerField(page.answer, {
        on_change: value => {
            if (playing) {
                terminal?.show_line(value);
            }
        },
        on_line: text => {
            following = true;
            transcript.typed(text);
            input.add(encoder.encode(text));
        },
        on_enter: () => start_again?.(),
    });

    const show_view = async chosen => {
        view = chosen;
        document.documentElement.dataset.view = view;
        page.reading.hidden = view !== 'reading';
        page.terminal.hidden = view !== 'terminal';
        answer.caret_at_end = view === 'terminal';
        page.switch_view.textContent = view === 'reading' ? 'Terminal view' : 'Reading view';
        if (view === 'terminal') {
            if (!terminal) {
                page.switch_view.disabled = true;
                page.status.textContent = 'Opening the terminal…';
                try {
                    const { TerminalView } = await import('./terminal_view.js');
                    terminal = await TerminalView.open(page.terminal, transcript, answer);
                    if (playing) {
                        terminal.show_line(answer.value);
                    }
                } finally {
                    page.switch_view.disabled = false;
                    page.status.textContent = status_text;
                }
            }
            terminal.shown();
        }
        keep_in_view();
    };
    // A tap anywhere on the story gives the field the focus, and with it a
    // phone's keyboard; but a tap that ends a selection leaves it be.
    page.story_box.addEventListener('click', () => {
        if (document.getSelection().isCollapsed) {
            following = true;
            answer.focus();
            keep_in_view();
        }
    });
    window.visualViewport?.addEventListener('resize', keep_in_view);
    page.switch_view.addEventListener('click', () => {
        const other = view === 'reading' ? 'terminal' : 'reading';
        keep_view(other);
        answer.focus();
        show_view(other).catch(error => set_status(`The page could not show the terminal: ${error.message}`));
    });
    page.save.addEventListener('click', () => {
        save_story(transcript.text());
        answer.focus();
    });
    page.again.addEventListener('click', () => start_again?.());

    show_view(chosen_view()).catch(error => set_status(`The page could not show the terminal: ${error.message}`));
    // Here, once the story is on its way, is where the site keeps its offline copy.

    for (let first = true; ; first = false) {
        if (!first) {
            transcript.new_game();
        }
        set_status('Type a number and press Enter.');
        page.again.hidden = true;
        answer.clear();
        playing = true;
        answer.taking = true;
        answer.focus();
        let status;
        try {
            status = await play_one_game(transcript, input);
        } catch (error) {
            status = null;
            set_status(`The game could not run: ${error.message}`);
        }
        playing = false;
        answer.taking = false;
        // What was typed and not handed over stays on the screen, as at a
        // terminal, and is no game's input.
        transcript.typed(answer.value);
        answer.clear();
        input.clear();
        transcript.ended();
        tell('kestrawn-end', { status });
        if (status !== null) {
            set_status(ending_status(status));
        }
        page.again.hidden = false;
        await new Promise(resolve => {
            start_again = resolve;
        });
        start_again = null;
    }
}

main().catch(error => {
    page.status.textContent = `The page could not start: ${error.message}`;
});
