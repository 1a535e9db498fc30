// The page that plays Kestrawn: the game, compiled to WebAssembly, tells its
// story, and the page is its console. It keeps one transcript of the story
// (transcript.js), which two views show (views.js): text that reflows, at
// the browser's own size (reading_view.js), and a terminal of 80 columns
// (terminal_view.js); one answer field takes what the player types in
// either (answer_field.js), one live region gives it to a screen reader
// (story_log.js), and the status line says where the story stands, with
// its ways on (status_line.js). The story plays the games one after the
// other, and keeps them in the tab (story.js, with game.js for one game);
// when the page is loaded again, it goes on from what the tab kept
// (the_return.js). What the page tells whoever embeds or tests it is in
// events.js.
//
// This module is the page's plan: it makes those parts, each from what is
// made before it, wires them, and starts the story. Whatever fails in the
// start or in a game is said in one place, the status line.

import { AnswerField } from './answer_field.js';
import { kept_story } from './kept_story.js';
import { keep_offline } from './offline.js';
import { save_story } from './save_story.js';
import { StatusLine } from './status_line.js';
import { Story } from './story.js';
import { StoryLog } from './story_log.js';
import { return_to } from './the_return.js';
import { Transcript } from './transcript.js';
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
    reload: element('reload'),
    switch_view: element('switch-view'),
    save: element('save'),
};

// Made first, so that whatever fails after it is said, with a reload that
// works.
const status = new StatusLine(page);

// What the player types is where they are: it stays in sight. The line
// being typed is kept as it changes, not only as the page is left: a
// browser may load the page again before what it keeps as the page goes is
// there to read. Enter on a field that takes no line plays again.
function take_the_answers({ answer, views, story }) {
    answer.listen({
        on_change: (value, typed) => {
            views.show_line(value);
            if (typed) {
                views.following = true;
                views.keep_place();
            }
            story.changed();
        },
        on_line: text => story.hand_over(text),
        on_enter: () => status.again(),
    });
}

// The page's own controls: the other view, and the story saved.
function take_the_controls({ transcript, views, story }) {
    page.switch_view.addEventListener('click', () => {
        views.focus();
        views
            .switch()
            .catch(error => status.cannot_show_terminal(error))
            .finally(() => story.changed());
    });
    page.save.addEventListener('click', () => {
        save_story(transcript.text());
        views.focus();
    });
}

async function main() {
    // The page puts the reader where the story stands itself.
    history.scrollRestoration = 'manual';
    const transcript = new Transcript();
    const log = new StoryLog(page.story);
    transcript.subscribe(entry => log.show(entry));
    const answer = new AnswerField(page.answer);
    const views = new Views({ page, transcript, answer, say: word => status.say(word) });
    const kept = kept_story();
    const story = new Story({ transcript, log, answer, views, status, kept });
    take_the_answers({ answer, views, story });
    take_the_controls({ transcript, views, story });
    const first = return_to(kept, { transcript, log, answer, views, status, story });
    // Once the story is on its way, the site keeps its offline copy. The
    // page may open again as a new release until the player has typed.
    keep_offline(() => answer.value === '' && transcript.entries.every(entry => entry.kind === 'told'));
    await story.play(first);
}

main().catch(error => status.failed(error));
