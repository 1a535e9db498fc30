// The site kept in the browser, so that after one visit the story plays with
// the network gone; and each new release taken in whole, at once.
//
// The build writes this worker into the site with its release filled in:
// every file of the site with its digest, and a version that hashes them
// all. So a new release, under the same file names, is a new worker, which
// the browser finds when it next checks (at each visit, past its HTTP cache:
// offline.js registers it so). The new worker keeps the new release's files
// in a cache of their own, takes over from the old one at once, and deletes
// the old release's cache: from then on every visit is the new release,
// whole, and a page still on the screen opens again as it unless the player
// has begun (offline.js).
//
// Every visit is answered from the cache, so that a page never mixes two
// releases' files, and it opens as fast offline as on. The files every visit
// needs are kept when the worker is installed; the rest (the terminal, which
// the page loads only when that view is shown, the icons, the licences) are
// kept when the page first fetches them, so that a phone's first visit does
// not fetch them at all. A file is only ever kept when its digest is the
// release's.

const release = { version: 'unbuilt', files: [] };

// The caches of this site are told apart from those of other sites on the
// same origin by the worker's scope.
const cache_prefix = `kestrawn ${self.registration.scope} `;
const cache_name = cache_prefix + release.version;

const files = new Map(release.files.map(file => [new URL(file.path, self.registration.scope).href, file]));
const front_page = new URL('./', self.registration.scope).href;

// The file of this release that a request asks for, if any. A navigation
// to the scope's index.html, or with a query, is the front page.
function file_asked_for(request) {
    if (request.method !== 'GET') {
        return null;
    }
    const url = new URL(request.url);
    url.hash = '';
    if (request.mode === 'navigate') {
        url.search = '';
        if (url.href === new URL('index.html', front_page).href) {
            return files.get(front_page);
        }
    }
    return files.get(url.href) ?? null;
}

// A response in the cache must be no redirect (a navigation refuses one)
// and the file's own bytes.
function plain(response) {
    if (!response.redirected) {
        return response;
    }
    return new Response(response.body, { status: response.status, headers: response.headers });
}

// The file as this release has it: from the browser's HTTP cache when its
// copy has the release's digest (the page has just fetched most files), else
// from the network, past the HTTP cache. A fetch whose bytes are another's
// fails.
async function fetch_release_file(file) {
    const url = new URL(file.path, self.registration.scope);
    try {
        return plain(await fetch(url, { integrity: file.integrity }));
    } catch {
        return plain(await fetch(url, { integrity: file.integrity, cache: 'reload' }));
    }
}

// What the page has already fetched of the files kept later, taken from the
// HTTP cache without the network, so that a view shown on the first visit
// plays offline on the next.
async function keep_if_fetched(cache, file) {
    const url = new URL(file.path, self.registration.scope);
    try {
        const response = await fetch(url, { integrity: file.integrity, cache: 'only-if-cached', mode: 'same-origin' });
        await cache.put(url, plain(response));
    } catch {
        // Not fetched yet: it is kept when it is.
    }
}

async function keep_release() {
    const cache = await caches.open(cache_name);
    const now = release.files.filter(file => !file.later);
    const responses = await Promise.all(now.map(fetch_release_file));
    await Promise.all(now.map((file, at) => cache.put(new URL(file.path, self.registration.scope), responses[at])));
    await Promise.all(release.files.filter(file => file.later).map(file => keep_if_fetched(cache, file)));
}

async function drop_other_releases() {
    const names = await caches.keys();
    await Promise.all(
        names.filter(name => name.startsWith(cache_prefix) && name !== cache_name).map(name => caches.delete(name)),
    );
}

async function answer(request, file) {
    const cache = await caches.open(cache_name);
    const url = new URL(file.path, self.registration.scope);
    const kept = await cache.match(url);
    if (kept) {
        return kept;
    }
    let response;
    try {
        response = await fetch_release_file(file);
    } catch {
        // No network, or the site has moved on to a release this worker
        // does not know yet: the page gets what the network gives.
        return fetch(request);
    }
    await cache.put(url, response.clone());
    return response;
}

self.addEventListener('install', event => {
    event.waitUntil(keep_release().then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
    event.waitUntil(drop_other_releases().then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
    const file = file_asked_for(event.request);
    // Anything else goes to the network, as if there were no worker.
    if (file) {
        event.respondWith(answer(event.request, file));
    }
});
