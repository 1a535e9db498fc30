// The page that plays Kestrawn: the game, compiled to WebAssembly, tells its
// story, and the page is its console. It keeps one transcript of the story
// (transcript.js), which two views show: text that reflows, at the
// browser's own size (reading_view.js), and a terminal of 80 columns
// (terminal_view.js), with views.js to switch them; one answer field takes
// what the player types in either (answer_field.js), and one live region
// gives it to a screen reader (story_log.js). This module only wires them
// and plays the games, one after the other.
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
import { keep_offline } from './offline.js';
import { chosen_view } from './view_choice.js';
import { Views } from './views.js';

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

// The status line, with a passing word that gives way to it again.
function status_line(element) {
    let text = '';
    return {
        set(line) {
            text = line;
            element.textContent = line;
        },
        say(word) {
            element.textContent = word;
            return () => {
                element.textContent = text;
            };
        },
    };
}

async function main() {
    const transcript = new Transcript();
    const log = new StoryLog(page.story);
    transcript.subscribe(entry => log.show(entry));
    const input = new TypedInput(() => tell('kestrawn-read', {}));
    const status = status_line(page.status);
    let start_again = null;

    const answer = new AnswerField(page.answer, {
        on_change: value => views.show_line(value),
        on_line: text => {
            views.following = true;
            transcript.typed(text);
            input.add(encoder.encode(text));
        },
        on_enter: () => start_again?.(),
    });
    const views = new Views({ page, transcript, answer, say: status.say });
    const reading = new ReadingView(page.reading, () => views.keep_answer_in_view());
    transcript.subscribe(entry => reading.show(entry));
    const terminal_failed = error => status.set(`The page could not show the terminal: ${error.message}`);

    // A tap anywhere on the story gives the field the focus, and with it a
    // phone's keyboard (but a tap that ends a selection leaves it be); so
    // does a tap on any of the page's controls.
    page.story_box.addEventListener('click', () => {
        if (document.getSelection().isCollapsed) {
            views.following = true;
            answer.focus();
            views.keep_answer_in_view();
        }
    });
    window.visualViewport?.addEventListener('resize', () => views.keep_answer_in_view());
    page.switch_view.addEventListener('click', () => {
        answer.focus();
        views.switch().catch(terminal_failed);
    });
    page.save.addEventListener('click', () => {
        save_story(transcript.text());
        answer.focus();
    });
    page.again.addEventListener('click', () => start_again?.());

    // The first game starts at once, while a terminal, if it is the view
    // shown, is fetched: what the game writes meanwhile is in the transcript.
    views.show(chosen_view()).catch(terminal_failed);
    // Once the story is on its way, the site keeps its offline copy. The
    // page may open again as a new release until the player has typed.
    keep_offline(() => answer.value === '' && transcript.entries.every(entry => entry.kind === 'told'));

    for (let first = true; ; first = false) {
        if (!first) {
            transcript.new_game();
            views.begin_game();
        }
        status.set('Type a number and press Enter.');
        page.again.hidden = true;
        answer.clear();
        answer.taking = true;
        answer.focus();
        let exit_status;
        try {
            exit_status = await play_one_game(transcript, input);
        } catch (error) {
            exit_status = null;
            status.set(`The game could not run: ${error.message}`);
        }
        answer.taking = false;
        // What was typed and not handed over stays on the screen, as at a
        // terminal, and is no game's input; nor is what was handed over
        // and not read.
        transcript.typed(answer.value);
        answer.clear();
        input.clear();
        transcript.ended();
        tell('kestrawn-end', { status: exit_status });
        if (exit_status !== null) {
            status.set(ending_status(exit_status));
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
