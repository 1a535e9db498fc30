// Keeps the site in the browser, so that after one visit the story plays
// offline and the page can be installed: registers the site's service worker
// (service_worker.js says what it keeps and how a new release takes over).

// Registers the worker once the page has loaded, so that what the worker
// keeps comes from what the page has fetched rather than from the network
// again. The browser checks the worker for a new release at each visit,
// never from its HTTP cache. A browser without service workers, or a page
// opened from a file, plays online as before.
//
// Once the view the page opens with is on the screen, the page tells the
// worker what it has loaded, so that the worker keeps what of it is kept
// later (a terminal shown on a first visit, which passed through no worker)
// before it takes a first visit's page over.
//
// A page that the worker answered is the release the worker keeps. When
// that visit finds a new release, its worker takes over while the old page
// is on the screen: the page opens again at once, as the new release,
// unless `untouched()` says the player has begun, whose story is not taken
// from them (they have the new release when they next open the page). So a
// player who reloads twice in quick succession, the second time while the
// new release is still being kept, is not left on the old one either.
export function keep_offline(untouched) {
    if (!('serviceWorker' in navigator)) {
        return;
    }
    if (navigator.serviceWorker.controller) {
        navigator.serviceWorker.addEventListener('controllerchange', () => {
            if (untouched()) {
                window.location.reload();
            }
        });
    }
    const register = () => {
        navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' })
            .then(() => Promise.all([navigator.serviceWorker.ready, first_view_shown()]))
            .then(([registration]) => {
                const loaded = performance.getEntriesByType('resource').map(entry => entry.name);
                registration.active?.postMessage({ loaded });
            })
            .catch(() => {
                // Nothing is kept: the page plays as it would without a worker.
            });
    };
    if (document.readyState === 'complete') {
        register();
    } else {
        window.addEventListener('load', register, { once: true });
    }
}

// Opens the page again as the release that the host has now: a page that
// cannot have a file of its own release is an older one's, whose worker may
// still answer the next visit. So the browser first checks the worker, and a
// new one found is let take over before the page opens again. A check that
// fails (offline, say) leaves the page to open again as the worker has it.
export async function open_again() {
    try {
        const registration = await navigator.serviceWorker?.getRegistration();
        if (registration) {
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
    } finally {
        window.location.reload();
    }
}

// The view the page opens with is shown once its switch is enabled again:
// views.js disables it while it fetches and opens a terminal.
function first_view_shown() {
    const control = document.getElementById('switch-view');
    if (!control?.disabled) {
        return Promise.resolve();
    }
    return new Promise(resolve => {
        const observer = new MutationObserver(() => {
            if (!control.disabled) {
                observer.disconnect();
                resolve();
            }
        });
        observer.observe(control, { attributes: true, attributeFilter: ['disabled'] });
    });
}
