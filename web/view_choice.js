// Which view shows the story: the player's choice, kept for the next visit,
// or else the one that suits the screen.
//
// The terminal needs its 80 columns at a size a person can read. DejaVu Sans
// Mono advances 0.602 em a character, so 80 columns at 14 px, about the
// smallest comfortable size, take 80 x 0.602 x 14 = 674 px; with the page's
// padding (16 px) and the terminal's scroll bar (about 15 px) that is some
// 705 px. Below 720 px wide the story would need a smaller font than that,
// so there it is told in the reading view, at the browser's own size.

const key = 'kestrawn-view';
export const views = ['reading', 'terminal'];
const narrowest_terminal = 720;

export function chosen_view() {
    try {
        const kept = localStorage.getItem(key);
        if (views.includes(kept)) {
            return kept;
        }
    } catch {
        // Storage turned off: the screen decides, every visit.
    }
    return window.innerWidth < narrowest_terminal ? 'reading' : 'terminal';
}

export function keep_view(view) {
    try {
        localStorage.setItem(key, view);
    } catch {
        // Storage turned off: the choice lasts as long as the page.
    }
}
