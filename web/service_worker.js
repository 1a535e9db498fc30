// The site kept in the browser, so that after one visit the story plays with
// the network gone.
//
// Every file of the site but the page (index.html), the manifest and this
// worker is named by its content (page.3F9C1E2A.js): a page asks only for
// its own release's files, whatever it imports later, and a name never
// stands for other bytes. So the worker keeps files by their address alone,
// in one cache that every release shares: what a new release lists too is
// kept already, and a page is answered with its own release's file or with
// a failure, never with another's. A file neither kept nor to be had from
// the host (offline, or gone with its release) fails, and the page says so.
//
// The build fills in the release: its files, marking those that every visit
// loads, which are kept as the worker is installed; the rest (the terminal,
// which only its view loads, the icons, the licences) are kept when first
// fetched. The page and the manifest are kept in a cache of the release's
// own, with its list. A first visit's page, which loaded its files before
// there was a worker, tells the worker what it loaded (offline.js), which
// keeps it from the browser's HTTP cache before it takes the page over. A
// new release takes over at once; a page still on the screen opens again as
// it unless the player has begun (offline.js).
//
// Every page tells the worker what it loaded, and the worker notes which
// releases list all of it: an older release's files are deleted only once no
// open page is that release's, and not at all while a page is open that has
// not told, or that no release it knows lists.

const release = { version: 'unbuilt', files: [] };

const scope = self.registration.scope;
const address = path => new URL(path, scope).href;
const front_page = address('./');
const files_cache = `kestrawn files ${scope}`;
const pages_cache = `kestrawn pages ${scope}`;
const release_prefix = `kestrawn release ${scope} `;
const release_cache = release_prefix + release.version;
// Where a release's cache keeps its list, and the pages' cache each page's
// releases: addresses that no file has.
const list_key = address('?kestrawn-list');
const page_key = id => address(`?kestrawn-page=${encodeURIComponent(id)}`);
const own_files = release.files.map(file => ({ ...file, url: address(file.path) }));
const by_release = new Set(own_files.filter(file => file.integrity).map(file => file.url));

// A response as kept: the bytes as decoded, and, for a file named by its
// content, to be kept for good by any cache in front of the worker.
function kept_form(response, for_good) {
    const headers = new Headers(response.headers);
    headers.set('Cache-Control', for_good ? 'max-age=31536000, immutable' : 'no-cache');
    headers.delete('Content-Encoding');
    headers.delete('Content-Length');
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

async function fetched(url, init) {
    const response = await fetch(url, init);
    if (!response.ok) {
        throw new Error(`${url}: ${response.status} ${response.statusText}`);
    }
    return response;
}

// The page and the manifest as this release has them: the HTTP cache's copy
// may be an older release's, which the integrity check refuses.
async function release_file(file) {
    try {
        return await fetched(file.url, { integrity: file.integrity });
    } catch {
        return fetched(file.url, { integrity: file.integrity, cache: 'reload' });
    }
}

async function keep_release() {
    const files = await caches.open(files_cache);
    const own = await caches.open(release_cache);
    const now = own_files.filter(file => !file.later);
    await Promise.all(now.filter(file => !file.integrity).map(async file => {
        if (!await files.match(file.url)) {
            await files.put(file.url, kept_form(await fetched(file.url), true));
        }
    }));
    // The page last, once everything it loads is kept.
    const pages = now.filter(file => file.integrity);
    const responses = await Promise.all(pages.map(release_file));
    await Promise.all(pages.map((file, at) => own.put(file.url, kept_form(responses[at], false))));
    await own.put(list_key, new Response(JSON.stringify(own_files.map(file => file.url))));
}

// Each release's list by its cache's name; null for one still being kept.
async function release_lists() {
    const lists = new Map();
    for (const name of await caches.keys()) {
        if (name.startsWith(release_prefix)) {
            const list = await (await caches.open(name)).match(list_key);
            lists.set(name, list ? new Set(await list.json()) : null);
        }
    }
    return lists;
}

// The releases whose lists have every file that a page loaded of those
// that some release lists, noted for that page: none, when it loaded no
// file that a release known here lists.
async function note_page(id, loaded) {
    const lists = Array.from(await release_lists());
    const listed = loaded.filter(url => url !== front_page && lists.some(([, list]) => list?.has(url)));
    const releases = listed.length === 0 ? []
        : lists.filter(([, list]) => listed.every(url => list?.has(url))).map(([name]) => name);
    await (await caches.open(pages_cache)).put(page_key(id), new Response(JSON.stringify(releases)));
}

// The files that a page loaded before this worker took it, from the
// browser's HTTP cache (or the network), so that it plays offline as it is.
// One that cannot be had now is kept when the page next fetches it: the page
// is taken over all the same.
async function keep_loaded(loaded) {
    const files = await caches.open(files_cache);
    await Promise.allSettled(loaded.filter(url => url.startsWith(scope) && url !== front_page && !by_release.has(url))
        .map(async url => {
            if (!await files.match(url)) {
                await files.put(url, kept_form(await fetched(url, { cache: 'force-cache' }), true));
            }
        }));
}

const is_front_page = url => url.href === front_page || url.href === address('index.html');

// Deletes what no open page uses: the releases that no open page is, and
// every file that only they list; and the notes of pages that are gone.
// Nothing while a newer release is being kept, whose files would be none of
// these pages'.
async function drop_unused() {
    if (self.registration.installing || self.registration.waiting) {
        return;
    }
    const open = (await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
        .filter(client => is_front_page(Object.assign(new URL(client.url), { search: '', hash: '' })));
    const notes = await caches.open(pages_cache);
    const in_use = new Set([release_cache]);
    let unknown = false;
    for (const client of open) {
        const note = await notes.match(page_key(client.id));
        const releases = note ? await note.json() : [];
        unknown ||= releases.length === 0;
        releases.forEach(name => in_use.add(name));
    }
    const open_keys = new Set(open.map(client => page_key(client.id)));
    await Promise.all((await notes.keys()).filter(request => !open_keys.has(request.url))
        .map(request => notes.delete(request)));
    if (unknown) {
        return;
    }
    const lists = await release_lists();
    if (Array.from(lists.values()).includes(null)) {
        return;
    }
    const used = new Set();
    for (const [name, list] of lists) {
        if (in_use.has(name)) {
            list.forEach(url => used.add(url));
        } else {
            await caches.delete(name);
        }
    }
    const files = await caches.open(files_cache);
    await Promise.all((await files.keys()).filter(request => !used.has(request.url))
        .map(request => files.delete(request)));
}

// A file by its address: kept, or from the host and kept then. What the
// host does not have fails as it does without a worker; a failed fetch fails.
async function answer_file(request, url) {
    const files = await caches.open(files_cache);
    const kept = await files.match(url);
    if (kept) {
        return kept;
    }
    const response = await fetch(request);
    if (response.ok && response.type === 'basic') {
        await files.put(url, kept_form(response.clone(), true));
    }
    return response;
}

async function answer_by_release(request, url) {
    return (await (await caches.open(release_cache)).match(url)) ?? fetch(request);
}

self.addEventListener('install', event => {
    event.waitUntil(keep_release().then(() => self.skipWaiting()));
});

// The pages of an older release are this worker's as it takes over; a first
// visit's page is taken over once it has told what it has loaded, and that
// has been kept.
self.addEventListener('activate', event => {
    event.waitUntil((async () => {
        const names = await caches.keys();
        // The caches of a release that named its files otherwise.
        const earlier = names.filter(name => name.startsWith(`kestrawn ${scope} `));
        await Promise.all(earlier.map(name => caches.delete(name)));
        if (earlier.length > 0 || names.some(name => name.startsWith(release_prefix) && name !== release_cache)) {
            await self.clients.claim();
        }
        await drop_unused();
    })());
});

self.addEventListener('message', event => {
    const loaded = event.data?.loaded;
    if (Array.isArray(loaded) && loaded.every(url => typeof url === 'string') && event.source) {
        event.waitUntil((async () => {
            await keep_loaded(loaded);
            await note_page(event.source.id, loaded);
            await self.clients.claim();
            await drop_unused();
        })());
    }
});

self.addEventListener('fetch', event => {
    const request = event.request;
    const url = new URL(request.url);
    url.hash = '';
    // Anything else goes to the network, as if there were no worker.
    if (request.method !== 'GET' || !url.href.startsWith(scope) || url.href === address('service_worker.js')) {
        return;
    }
    if (request.mode === 'navigate') {
        const page = new URL(url);
        page.search = '';
        if (is_front_page(page)) {
            event.respondWith(answer_by_release(request, front_page));
            return;
        }
    }
    if (by_release.has(url.href)) {
        event.respondWith(answer_by_release(request, url.href));
    } else {
        event.respondWith(answer_file(request, url.href));
    }
});
