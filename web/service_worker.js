// The site kept in the browser, so that after one visit the story plays in
// every view with the network gone.
//
// Every file of the site but the page (index.html), the manifest and this
// worker is named by its content (page.3F9C1E2A.js): a page asks only for
// its own release's files, whatever it imports later, and a name never
// stands for other bytes. The build fills in the release: its version and
// its files, marking those that a visit loads only when needed ("later")
// and the icons that only a home screen asks for ("home"), which the browser
// fetches from the host as it installs the page.
//
// Installing keeps the whole release, but for those icons, in a cache of
// its own: each attempt at keeping a release has one, named by when it began
// and by the release's version, whose list is written last, once every file
// is kept. A file kept by an earlier release is copied from its cache; the
// rest comes from the host (the files the page loaded from the browser's
// HTTP cache, the others at a low priority). An attempt that fails deletes
// its cache; one cut short (the browser stopped the worker) leaves a cache
// with no list, which a later clean-up deletes.
//
// A page is answered from the kept releases: a file named by its content
// from any of them (its bytes are the same in each), the page and the
// manifest from that page's release. A file not kept comes from the host, as
// without a worker, and nothing of it is kept: the offline copy is the
// release kept at install, so a copy that cannot be kept (a full disk) only
// ever fails the install, never an answer. The front page, when a player
// opens it, is the newest release kept: a page on the screen stays the
// release it is, and a new one comes at the next visit.
//
// Each page tells the worker its release (offline.js; a page the worker
// answered is noted as it is answered). A clean-up deletes every release that
// is older than this worker's and that no open page is, every attempt that
// did not finish, and the notes of pages that are gone; a release newer than
// this worker's is left to its own worker, unless its attempt failed. An open
// page that has not told keeps every finished release. Releases are deleted
// a cache at a time, so no clean-up deletes a file of a release it keeps.

const release = { version: 'unbuilt', files: [] };

const scope = self.registration.scope;
const address = path => new URL(path, scope).href;
const front_page = address('./');
const pages_cache = `kestrawn pages ${scope}`;
const release_prefix = `kestrawn release ${scope} `;
// Where a release's cache keeps its list, and the pages' cache each page's
// release: addresses that no file has.
const list_key = address('?kestrawn-list');
const page_key = id => address(`?kestrawn-page=${encodeURIComponent(id)}`);
const own_files = release.files.map(file => ({ ...file, url: address(file.path) }));
const by_release = new Set(own_files.filter(file => file.integrity).map(file => file.url));

// An attempt's cache name, and what it tells: the time it began (as 15
// digits, so that names sort by it) and the release's version.
const attempt_name = started => `${release_prefix}${String(started).padStart(15, '0')} ${release.version}`;
function attempt_of(name) {
    const [started, version] = name.slice(release_prefix.length).split(' ');
    return { name, started: Number(started), version };
}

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

// One file of the release as kept: the page and the manifest as this
// release has them (the HTTP cache's copy may be an older release's, which
// the integrity check refuses); a file named by its content as an earlier
// release kept it, or from the host.
async function release_file(file) {
    if (file.integrity) {
        try {
            return kept_form(await fetched(file.url, { integrity: file.integrity }), false);
        } catch {
            return kept_form(await fetched(file.url, { integrity: file.integrity, cache: 'reload' }), false);
        }
    }
    const kept = await caches.match(file.url);
    if (kept) {
        return kept;
    }
    return kept_form(await fetched(file.url, { priority: file.later ? 'low' : 'auto' }), true);
}

async function keep_release() {
    const name = attempt_name(Date.now());
    const cache = await caches.open(name);
    try {
        const kept = own_files.filter(file => !file.home);
        // What every visit loads first, and the page last of all, once
        // everything it loads is kept.
        for (const files of [kept.filter(file => !file.later && !file.integrity), kept.filter(file => file.later),
            kept.filter(file => file.integrity)]) {
            await Promise.all(files.map(async file => cache.put(file.url, await release_file(file))));
        }
        await cache.put(list_key, new Response(JSON.stringify({
            version: release.version,
            files: own_files.map(file => file.url),
        })));
    } catch (error) {
        await caches.delete(name);
        throw error;
    }
}

// The attempts whose list is written, newest first; and those without.
async function attempts() {
    const names = (await caches.keys()).filter(name => name.startsWith(release_prefix)).sort().reverse();
    return names.map(attempt_of);
}

async function finished(attempt) {
    return Boolean(await (await caches.open(attempt.name)).match(list_key));
}

// This worker's own release as kept: its newest finished attempt.
async function own_attempt(all) {
    for (const attempt of all) {
        if (attempt.version === release.version && await finished(attempt)) {
            return attempt;
        }
    }
    return null;
}

async function note_page(id, version) {
    await (await caches.open(pages_cache)).put(page_key(id), new Response(JSON.stringify(version)));
}

const is_front_page = url => url.href === front_page || url.href === address('index.html');

// The releases of the pages open now, by their notes; null when a page is
// open that has not told. The notes of pages that are gone are deleted.
async function open_releases() {
    const open = (await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
        .filter(client => is_front_page(Object.assign(new URL(client.url), { search: '', hash: '' })));
    const notes = await caches.open(pages_cache);
    const open_keys = new Set(open.map(client => page_key(client.id)));
    await Promise.all((await notes.keys()).filter(request => !open_keys.has(request.url))
        .map(request => notes.delete(request)));
    const versions = new Set();
    for (const client of open) {
        const note = await notes.match(page_key(client.id));
        if (!note) {
            return null;
        }
        versions.add(await note.json());
    }
    return versions;
}

// Deletes what no page needs (the worker's comment at the top says what).
async function drop_unused() {
    const all = await attempts();
    // Asked after the names are read: an attempt among them whose install
    // is over has its list by now, or never will.
    const keeping = Boolean(self.registration.installing || self.registration.waiting);
    const own = await own_attempt(all);
    if (!own) {
        return;
    }
    const open = await open_releases();
    const versions_kept = new Set([own.version]);
    for (const attempt of all) {
        if (attempt.name === own.name) {
            continue;
        }
        const done = await finished(attempt);
        if (attempt.started > own.started) {
            if (!done && !keeping) {
                await caches.delete(attempt.name);
            }
            continue;
        }
        const wanted = done && !versions_kept.has(attempt.version) && (open === null || open.has(attempt.version));
        if (wanted) {
            versions_kept.add(attempt.version);
        } else {
            await caches.delete(attempt.name);
        }
    }
}

// The kept copy of a page or manifest in the release of the page that asks
// (`version`, or this worker's own).
async function release_copy(url, version) {
    for (const attempt of await attempts()) {
        if (attempt.version === (version ?? release.version)) {
            const kept = await (await caches.open(attempt.name)).match(url);
            if (kept) {
                return kept;
            }
        }
    }
    return null;
}

async function page_release(client_id) {
    const note = client_id && await (await caches.open(pages_cache)).match(page_key(client_id));
    return note ? note.json() : null;
}

// The front page, which a player opens: the newest release kept, noted as
// the release of the page it makes.
async function answer_front_page(event) {
    const kept = await release_copy(front_page, release.version);
    if (!kept) {
        return fetch(event.request);
    }
    if (event.resultingClientId) {
        event.waitUntil(note_page(event.resultingClientId, release.version));
    }
    return kept;
}

async function answer_by_release(event, url) {
    return (await release_copy(url, await page_release(event.clientId))) ?? fetch(event.request);
}

// A file named by its content, kept by any release; or from the host.
async function answer_file(request, url) {
    return (await caches.match(url, { ignoreSearch: false })) ?? fetch(request);
}

self.addEventListener('install', event => {
    event.waitUntil(keep_release().then(() => self.skipWaiting()));
});

// The worker takes every page of the site over once it has kept its
// release, a first visit's page included (its files are the ones kept, or
// another release's, which keep their names).
self.addEventListener('activate', event => {
    event.waitUntil((async () => {
        const names = await caches.keys();
        // The caches of a release that kept its files otherwise.
        const earlier = names.filter(name => name.startsWith(`kestrawn ${scope} `) ||
            name === `kestrawn files ${scope}`);
        await Promise.all(earlier.map(name => caches.delete(name)));
        await self.clients.claim();
        await drop_unused();
    })());
});

self.addEventListener('message', event => {
    const version = event.data?.release;
    if (typeof version === 'string' && event.source) {
        event.waitUntil(note_page(event.source.id, version).then(drop_unused));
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
            event.respondWith(answer_front_page(event));
            return;
        }
    }
    if (by_release.has(url.href)) {
        event.respondWith(answer_by_release(event, url.href));
    } else {
        event.respondWith(answer_file(request, url.href));
    }
});
