// What the page tells whoever embeds or tests it, as events on document:
// "kestrawn-start" when a game starts, "kestrawn-output" for each write the
// game makes ({ stream, bytes }: 1 is standard output, 2 standard error),
// "kestrawn-read" when the game waits for input, and "kestrawn-end" when a
// game has ended ({ status }: the exit status). They tell what happens in
// this page, and nothing twice: a return plays the game again silently,
// with no event for what the story had already told, and once the game has
// caught up with the story, "kestrawn-start" comes with { returned: true },
// then every event as for any game (the next "kestrawn-read" is the prompt
// where the story stood). A story that had ended returns with no game: the
// next event is the next game's start.
//
// When the page fails, in its start or in a game (an error or a rejection
// that it did not expect), it tells "kestrawn-failed" ({ message }: the
// error, for whoever reads it; the player reads the status line). What
// fails before the page's modules run at all (they cannot be had, parsed
// or evaluated) index.html tells itself.

export function tell(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail }));
}
