// What a screen reader reads, whichever view is shown: each write of the
// game as a paragraph of its own, its lines joined as the sentences they
// are, in the page's one live region. The typed lines are left out, as the
// player's screen reader has already read them out as they were typed.
// A story that the page shows again, as it returns to it after a reload,
// is not read out again: the region says once that the story goes on, and
// reads what comes after.

export const goes_on = 'The story goes on where you left it.';

// The paragraphs are held in blocks of this many, of which all but the last
// are neither laid out nor drawn until they are in sight (page.css), which
// in a region of a pixel they never are: a screen reader reads them all the
// same, and a long story costs the page no more at each write, nor when it
// is left, than a short one.
const paragraphs_per_block = 50;

export class StoryLog {
    constructor(element) {
        this.element = element;
        this.block = null;
        // While the page shows again a story already told.
        this.quiet = false;
    }

    /// Takes the transcript's entries as they come.
    show(entry) {
        if (this.quiet) {
            return;
        }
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

    /// The story shown again goes on from here.
    goes_on() {
        this.say(goes_on);
    }

    say(paragraph) {
        if (paragraph) {
            if (this.block === null || this.block.childElementCount === paragraphs_per_block) {
                this.block = document.createElement('div');
                this.element.append(this.block);
            }
            const element = document.createElement('p');
            element.textContent = paragraph;
            this.block.append(element);
        }
    }
}
