// The page that plays Kestrawn: the game, compiled to WebAssembly, tells its
// story, and the page is its console. It keeps one transcript of the story
// (transcript.js), which two views show: text that reflows, at the
// browser's own size (reading_view.js), and a terminal of 80 columns
// (terminal_view.js), with views.js to switch them; one answer field takes
// what the player types in either (answer_field.js), and one live region
// gives it to a screen reader (story_log.js). This module only wires them
// and plays the games, one after the other.
//
// The story goes on in the tab when the page is loaded again (a reload, a
// tab the browser dropped, a Back or Forward to it): kept_story.js keeps it,
// and this module plays it on without knowing the game's rules. The game is
// a function of the bytes it draws and the input it is handed, so the page
// draws the bytes for it (Module.page.random) and keeps them with the typed
// lines; on its return it shows the story as it stood, every game of the
// tab, and plays the kept bytes and lines into a fresh instance of the
// game, which writes the same story again, checked against what is shown
// rather than shown again, up to the same prompt, with the same secret. A
// game that had ended returns ended; a story of another release of the
// game, or one that the game no longer tells alike, is shown as it was, and
// a new game begins below it.
//
// For whoever embeds or tests the page, it tells what happens as events on
// document: "kestrawn-start" when a game starts, "kestrawn-output" for each
// write the game makes ({ stream, bytes }: 1 is standard output, 2 standard
// error), "kestrawn-read" when the game waits for input, and "kestrawn-end"
// when a game has ended ({ status }: the exit status). They tell what
// happens in this page, and nothing twice: a return plays the game again
// silently, with no event for what the story had already told, and once
// the game has caught up with the story, "kestrawn-start" comes with
// { returned: true }, then every event as for any game (the next
// "kestrawn-read" is the prompt where the story stood). A story that had
// ended returns with no game: the next event is the next game's start.

import { game_code } from './game_code.js';
import create_kestrawn from './kestrawn.js';
import { AnswerField } from './answer_field.js';
import { StoryKeeper, game_release, kept_story, told_in_last_game } from './kept_story.js';
import { ReadingView } from './reading_view.js';
import { save_story } from './save_story.js';
import { StoryLog } from './story_log.js';
import { Transcript } from './transcript.js';
import { TypedInput } from './typed_input.js';
import { keep_offline, open_again } from './offline.js';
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
    reload: element('reload'),
    switch_view: element('switch-view'),
    save: element('save'),
};

const encoder = new TextEncoder();

function tell(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail }));
}

// One game, in a fresh instance of the game's module. `record` is the
// game's own: the bytes it has drawn (`random`), which it draws again in
// order before it draws new ones, and how many writes it has made
// (`writes`). With `replay`, the text that the story shows of this game,
// the instance plays the game again up to where the story stands: what it
// writes, up to as many writes as `record` counts, is checked against that
// text rather than told, no read is told, and once it has caught up,
// `caught_up()` is called and the game goes on as any other. Resolves to
// the exit status, or to `strayed` when the game played again told another
// story than the one shown, or wanted more input than was kept for it.
async function play_one_game({ transcript, input, record, replay = null, on_change, caught_up }) {
    const code = await game_code;
    let live = replay === null;
    let drawn = 0;
    let replayed = 0;
    let checked = 0;
    let strayed = false;
    const catch_up = () => {
        if (checked !== replay.length) {
            strayed = true;
            return;
        }
        live = true;
        tell('kestrawn-start', { returned: true });
        caught_up();
    };
    const game = await create_kestrawn({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then(instance => receive(instance, code));
            return {};
        },
        page: {
            random(bytes) {
                const kept = Math.max(0, Math.min(bytes.length, record.random.length - drawn));
                bytes.set(record.random.slice(drawn, drawn + kept));
                if (kept < bytes.length) {
                    const fresh = bytes.subarray(kept);
                    crypto.getRandomValues(fresh);
                    record.random.push(...fresh);
                    on_change();
                }
                drawn += bytes.length;
            },
            write(stream, bytes) {
                if (strayed) {
                    return;
                }
                if (live) {
                    record.writes += 1;
                    transcript.told(stream, bytes);
                    tell('kestrawn-output', { stream, bytes });
                    on_change();
                    return;
                }
                const text = transcript.decode(stream, bytes);
                if (!replay.startsWith(text, checked)) {
                    strayed = true;
                    return;
                }
                checked += text.length;
                replayed += 1;
                if (replayed === record.writes) {
                    catch_up();
                }
            },
            read(room) {
                if (!live && input.empty) {
                    strayed = true;
                }
                if (strayed) {
                    throw new Error('the game strayed from the story it plays again');
                }
                return input.read(room);
            },
        },
    });
    if (live) {
        tell('kestrawn-start', {});
    } else if (record.writes === 0) {
        catch_up();
    }
    const status = await game.ccall('main', 'number', [], [], { async: true });
    return live && !strayed ? { status } : { strayed: true };
}

// Resolves once the page has drawn what it shows: at the start of the frame
// after the next.
const drawn = () =>
    new Promise(resolve => {
        requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
    });

const waiting_status = 'Type a number and press Enter.';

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
        get text() {
            return text;
        },
    };
}

// Whether the player has done anything in the kept story but read the
// opening: a story not begun is no story of theirs yet, which another
// release would show above its own.
function begun(kept) {
    return kept.line !== '' || kept.entries.some(entry => entry.kind !== 'told');
}

// What the page does first with the story that the tab kept: play it on
// ('replay'), show it ended ('ended'), show it as text and begin a new game
// below it ('new_game'), or nothing of it ('fresh').
function first_step(kept) {
    if (kept === null) {
        return 'fresh';
    }
    if (kept.release === game_release) {
        return kept.game ? 'replay' : 'ended';
    }
    return begun(kept) ? 'new_game' : 'fresh';
}

async function main() {
    // The page puts the reader where the story stands itself.
    history.scrollRestoration = 'manual';
    const transcript = new Transcript();
    const log = new StoryLog(page.story);
    transcript.subscribe(entry => log.show(entry));
    // While a kept game is played again, up to where its story stands.
    let replaying = false;
    const status = status_line(page.status);
    // How many games have begun: a status meant for one game is not set in
    // the next.
    let games = 0;
    // The game waits for the player: the status says so once the view
    // shows the prompt it waits at, not while a terminal is still blank.
    const at_prompt = () => {
        const game = games;
        views.when_drawn(() => {
            // (Once a game: the same words set again would be read out again;
            // and not over a failure said while its reload is offered.)
            if (game === games && answer.taking && status.text !== waiting_status && page.reload.hidden) {
                status.set(waiting_status);
            }
        });
    };
    const input = new TypedInput(() => {
        // A read that waits for the player: the view is as the player sees
        // it, the answer in sight.
        if (input.empty) {
            views.keep_place_now();
        }
        if (!replaying) {
            at_prompt();
            tell('kestrawn-read', {});
        }
    });
    let start_again = null;
    // The game being played ({ random, input, writes }), or null.
    let record = null;

    const kept = kept_story();
    // The view kept is the one asked for: a terminal still being fetched
    // as the page is left, whose fetch is cut short, is no choice of the
    // reading view.
    const keeper = new StoryKeeper(() => ({
        entries: transcript.entries,
        game: record,
        status: status.text,
        line: answer.value,
        view: views.wanted,
    }));

    const answer = new AnswerField(page.answer, {
        // What the player types is where they are: it stays in sight. The
        // line being typed is kept as it changes, not only as the page is
        // left: a browser may load the page again before what it keeps as
        // the page goes is there to read.
        on_change: (value, typed) => {
            views.show_line(value);
            if (typed) {
                views.following = true;
                views.keep_place();
            }
            keeper.changed();
        },
        on_line: text => {
            views.following = true;
            transcript.typed(text);
            input.add(encoder.encode(text));
            record.input.push(text);
            keeper.changed();
        },
        on_enter: () => start_again?.(),
    });
    const views = new Views({ page, transcript, answer, say: status.say });
    const reading = new ReadingView(page.reading, drawn_above =>
        drawn_above ? views.keep_place() : views.keep_place_soon(),
    );
    transcript.subscribe(entry => reading.show(entry));
    // A file of this release that cannot be had (offline, or gone from the
    // host with its release) is said in the status line, with a reload,
    // which opens the release the host has now, the story kept.
    const cannot = text => {
        status.set(text);
        page.reload.hidden = false;
        // Where the player is looking: the field stays in sight above it.
        page.reload.scrollIntoView({ block: 'nearest' });
    };
    const terminal_failed = () => cannot('The terminal view could not be opened just now. The story goes on '
        + 'here; reload the page to try again.');

    // A tap anywhere on the story gives the field the focus, and with it a
    // phone's keyboard (but a tap that ends a selection leaves it be); so
    // does a tap on any of the page's controls.
    page.story_box.addEventListener('click', () => {
        if (document.getSelection().isCollapsed) {
            views.following = true;
            views.focus();
            views.keep_place();
        }
    });
    // A resize, a rotation or a phone's keyboard keeps the place in sight;
    // so do the lines above it as they are laid out at last, taking
    // another room than they were given (in an engine that does not anchor
    // the scroll to what is on the screen), unless the player has scrolled
    // away from it to read.
    window.visualViewport?.addEventListener('resize', () => views.keep_place());
    window.addEventListener('resize', () => views.keep_place());
    let at_place = false;
    window.addEventListener('scroll', () => {
        at_place = views.at_place;
    });
    // (In the next frame: bringing the place into sight lays out lines that
    // come into sight, which resizes the story again, and within its own
    // observer's call that would have to be told to it again in this frame,
    // which the browser reports as an error, a loop of resizes.)
    let placing = 0;
    new ResizeObserver(() => {
        if (at_place) {
            placing ||= requestAnimationFrame(() => {
                placing = 0;
                views.keep_place();
            });
        }
    }).observe(page.reading);
    page.switch_view.addEventListener('click', () => {
        views.focus();
        views
            .switch()
            .catch(terminal_failed)
            .finally(() => keeper.changed());
    });
    page.save.addEventListener('click', () => {
        save_story(transcript.text());
        views.focus();
    });
    page.again.addEventListener('click', () => start_again?.());
    // Enter plays again, as the status says, wherever the focus is after an
    // ending (Play again has it): taken here, on its key, rather than left
    // to a button's activation, which not every engine gives a key that a
    // script or an assistive tool sends.
    page.again.addEventListener('keydown', event => {
        if (event.key === 'Enter' && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
            event.preventDefault();
            start_again?.();
        }
    });
    page.reload.addEventListener('click', () => {
        page.reload.disabled = true;
        open_again(() => {
            page.reload.disabled = false;
            cannot('The newest version of the page is still on its way. Reload the page to try again.');
        });
    });

    // The kept game, which this release does not play on, ends where it
    // stood, as a game does: the line being typed stays on the screen.
    const end_kept_game = () => {
        transcript.typed(answer.value);
        answer.clear();
        input.clear();
        transcript.ended();
    };

    let step = first_step(kept);
    // The first game starts at once, while a terminal, if it is the view
    // shown, is fetched: what the game writes meanwhile is in the transcript.
    views.show(kept?.view ?? chosen_view()).catch(terminal_failed);
    if (step !== 'fresh') {
        // The story kept, shown at once as it stood, and not told again.
        log.quiet = true;
        reading.hold();
        transcript.restore(kept.entries);
        reading.draw_held();
        log.quiet = false;
        answer.set(kept.line);
        if (step === 'new_game') {
            if (kept.game) {
                end_kept_game();
            }
        } else {
            if (step === 'ended') {
                log.goes_on();
                status.set(kept.status);
            }
            // The reader is where the story stands: at the prompt.
            views.following = true;
            views.keep_place();
        }
    }
    // Once the story is on its way, the site keeps its offline copy.
    keep_offline();

    for (;;) {
        if (step === 'ended') {
            page.again.hidden = false;
            views.end_game();
            await new Promise(resolve => {
                start_again = resolve;
            });
            start_again = null;
            step = 'new_game';
        }
        games += 1;
        if (step === 'new_game') {
            transcript.new_game();
            views.begin_game();
            // Until the new game asks for a number (at_prompt).
            status.set('');
        }
        const replay = step === 'replay';
        page.again.hidden = true;
        if (!replay) {
            answer.clear();
        }
        answer.taking = true;
        views.focus();
        if (replay) {
            // The kept game's input, handed over again before anything
            // typed from now on.
            record = { random: [...kept.game.random], input: [...kept.game.input], writes: kept.game.writes };
            for (const piece of record.input) {
                input.add(encoder.encode(piece));
            }
            replaying = true;
            // The story shown is drawn first: playing a long one again holds
            // the page for a while. (A hidden page draws nothing to wait for.)
            // Drawn, the lines above the screen may take another room than
            // they were given; the reader stays at the prompt.
            if (document.visibilityState === 'visible') {
                await drawn();
                views.keep_place();
            }
        } else {
            record = { random: [], input: [], writes: 0 };
        }
        keeper.changed();
        let outcome;
        try {
            outcome = await play_one_game({
                transcript,
                input,
                record,
                replay: replay ? told_in_last_game(kept.entries) : null,
                on_change: () => keeper.changed(),
                // The screen reader is told that the story goes on once
                // the game is where the story stands.
                caught_up: () => {
                    replaying = false;
                    log.goes_on();
                },
            });
        } catch (error) {
            outcome = { status: null };
            cannot(`The game could not run: ${error.message}`);
        }
        answer.taking = false;
        if (outcome.strayed) {
            // The kept game is not this release's to play on (its files are
            // another's than their name says): as another release's, it is
            // shown as it stood, and a new game begins below it.
            replaying = false;
            record = null;
            end_kept_game();
            step = 'new_game';
            continue;
        }
        // What was typed and not handed over stays on the screen, as at a
        // terminal, and is no game's input; nor is what was handed over
        // and not read.
        transcript.typed(answer.value);
        answer.clear();
        input.clear();
        transcript.ended();
        record = null;
        views.keep_place_now();
        tell('kestrawn-end', { status: outcome.status });
        if (outcome.status !== null) {
            status.set(ending_status(outcome.status));
        }
        keeper.changed();
        step = 'ended';
    }
}

main().catch(error => {
    page.status.textContent = `The page could not start: ${error.message}`;
});
