// What a screen reader reads, whichever view is shown: each write of the
// game as a paragraph of its own, its lines joined as the sentences they
// are, in the page's one live region. The typed lines are left out, as the
// player's screen reader has already read them out as they were typed.

export class StoryLog {
    constructor(element) {
        this.element = element;
    }

    /// Takes the transcript's entries as they come.
    show(entry) {
        if (entry.kind === 'told') {
            this.say(
                entry.text
                    .split('\n')
                    .map(line => line.trim())
                    .filter(line => line)
                    .join(' '),
            );
        } else if (entry.kind === 'new_game') {
            this.say('A new game begins.');
        }
    }

    say(paragraph) {
        if (paragraph) {
            const element = document.createElement('p');
            element.textContent = paragraph;
            this.element.append(element);
        }
    }
}
