// Keeps the site in the browser, so that after one visit the story plays
// offline in every view and the page can be installed: registers the site's
// service worker (service_worker.js says what it keeps and when a new
// release comes).

// Registers the worker once the page has loaded and the game first waits
// for the player: the worker keeps the whole release as it is installed,
// and what the page has loaded comes from the browser's HTTP cache, but the
// rest (the other view, the licences) crosses the network, after the first
// prompt rather than before it. The browser checks the worker for a new
// release at each visit, never from its HTTP cache. A browser without
// service workers, or a page opened from a file, plays online as before.
//
// The page tells the worker which release it is, so that the worker keeps
// that release's files while the page is open. A page on the screen is
// never replaced by a new release: the new release comes at the next visit.
export function keep_offline() {
    if (!('serviceWorker' in navigator)) {
        return;
    }
    const version = document.querySelector('meta[name="kestrawn-release"]')?.content;
    const tell = worker => worker?.postMessage({ release: version });
    tell(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', () => tell(navigator.serviceWorker.controller));
    const register = () => {
        navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' })
            .then(() => navigator.serviceWorker.ready)
            .then(registration => tell(registration.active))
            .catch(() => {
                // Nothing is kept: the page plays as it would without a worker.
            });
    };
    Promise.all([loaded(), first_read()]).then(register);
}

function loaded() {
    return document.readyState === 'complete' ? Promise.resolve()
        : new Promise(resolve => window.addEventListener('load', resolve, { once: true }));
}

function first_read() {
    return new Promise(resolve => document.addEventListener('kestrawn-read', resolve, { once: true }));
}

// How long the page waits for a new release being kept before it opens
// again without it.
const longest_wait = 20000;

// Opens the page again as the release that the host has now: a page that
// cannot have a file of its own release is an older one's, whose worker may
// still answer the next visit. So the browser first checks the worker, and a
// new one found is let take over before the page opens again. A check that
// fails (offline, say) leaves the page to open again as the worker has it.
// A check and install that do not end within `longest_wait` are given up:
// the page stays as it is, and `gave_up()` is called, to say so.
export async function open_again(gave_up) {
    const bound = new Promise(resolve => {
        setTimeout(() => resolve(false), longest_wait);
    });
    if (await Promise.race([new_release_taken().then(() => true, () => true), bound])) {
        window.location.reload();
    } else {
        gave_up();
    }
}

async function new_release_taken() {
    const registration = await navigator.serviceWorker?.getRegistration();
    if (!registration) {
        return;
    }
    await registration.update().catch(() => null);
    const coming = registration.installing ?? registration.waiting;
    if (coming) {
        await new Promise(resolve => {
            const settled = () => ['activated', 'redundant'].includes(coming.state) && resolve();
            coming.addEventListener('statechange', settled);
            settled();
        });
    }
}
