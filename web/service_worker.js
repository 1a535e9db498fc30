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
//
// On a first visit the page has fetched its files before there was a
// worker: it tells the worker what it has loaded (offline.js), and the worker
// keeps those of the files kept later, from the browser's HTTP cache, before
// it takes the page over; from then on the page's fetches pass through the
// worker. The worker does not ask the HTTP cache itself what is in it: WebKit
// answers a fetch that is only if cached from the network when the file is
// not in the cache, so that a phone's first visit would fetch the terminal
// it never shows. A new release keeps what the old one had kept later, where
// the file is the same.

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

// A response in the cache is the file's own bytes, and no redirect (a
// navigation refuses one). It is to be asked for again at each use: WebKit's
// memory cache, which stands in front of the worker, would otherwise give a
// page opened again (as a new release, say) an older release's module while
// its lifetime lasts, without asking the worker.
function plain(response) {
    const headers = new Headers(response.headers);
    headers.set('Cache-Control', 'no-cache');
    // The body is the bytes as decoded: these told of the bytes sent.
    headers.delete('Content-Encoding');
    headers.delete('Content-Length');
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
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

// The files kept later that the page says it has loaded, taken from the
// browser's HTTP cache, which has them (from the network if it has not), so
// that a view shown on the first visit plays offline on the next. A file
// whose copy there is another release's is left to be kept when fetched.
async function keep_loaded(urls) {
    const cache = await caches.open(cache_name);
    const later = new Set(urls.map(url => files.get(url)).filter(file => file?.later));
    await Promise.all(Array.from(later, async file => {
        const url = new URL(file.path, self.registration.scope);
        if (await cache.match(url)) {
            return;
        }
        try {
            await cache.put(url, plain(await fetch(url, { integrity: file.integrity, cache: 'force-cache' })));
        } catch {
            // Kept when the page next fetches it.
        }
    }));
}

const digest_of = async response =>
    'sha256-' + btoa(String.fromCharCode(...new Uint8Array(await crypto.subtle.digest('SHA-256',
        await response.arrayBuffer()))));

// What an older release kept of this release's files kept later, where its
// bytes are this release's: kept again without the network.
async function keep_from_older(cache, older, file) {
    const url = new URL(file.path, self.registration.scope);
    for (const name of older) {
        const kept = await (await caches.open(name)).match(url);
        if (kept && await digest_of(kept.clone()) === file.integrity) {
            await cache.put(url, plain(kept));
            return;
        }
    }
}

async function older_releases() {
    return (await caches.keys()).filter(name => name.startsWith(cache_prefix) && name !== cache_name);
}

async function keep_release() {
    const cache = await caches.open(cache_name);
    const now = release.files.filter(file => !file.later);
    const responses = await Promise.all(now.map(fetch_release_file));
    await Promise.all(now.map((file, at) => cache.put(new URL(file.path, self.registration.scope), responses[at])));
    const older = await older_releases();
    await Promise.all(release.files.filter(file => file.later).map(file => keep_from_older(cache, older, file)));
}

// Whether there was an older release.
async function drop_other_releases() {
    const older = await older_releases();
    await Promise.all(older.map(name => caches.delete(name)));
    return older.length > 0;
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

// The pages of an older release are this worker's as it takes over; a first
// visit's page is taken over once it has told what it has loaded, and what
// of that is kept later has been kept, so that it plays offline as it is.
self.addEventListener('activate', event => {
    event.waitUntil(drop_other_releases().then(older => older && self.clients.claim()));
});

self.addEventListener('message', event => {
    const loaded = event.data?.loaded;
    if (Array.isArray(loaded) && loaded.every(url => typeof url === 'string')) {
        event.waitUntil(keep_loaded(loaded).then(() => self.clients.claim()));
    }
});

self.addEventListener('fetch', event => {
    const file = file_asked_for(event.request);
    // Anything else goes to the network, as if there were no worker.
    if (file) {
        event.respondWith(answer(event.request, file));
    }
});
