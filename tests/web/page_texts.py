"""What the page's cases share with the page: the secrets, the script that
fixes the generator and records each game, and the scripts that act or look
in the page as a player's device does."""

# Values for the fake generator, and the secrets they make (415 + value % 10).
SECRET_417 = 1002
SECRET_420 = 1005
SECRET_415 = 1000

# What the script run before the page's own keeps of each run: every write, by stream, as
# base64; how many reads the game has begun; each game's exit status; every
# breach of the page's Content-Security-Policy; every error that the page's
# scripts did not catch, and every failure the page tells ("kestrawn-failed",
# as "kestrawn-failed: " and its error). Given the values and
# whether to forget the view chosen on an earlier visit.
RECORDER = r"""
(() => {
    const values = %s;
    if (%s) {
        localStorage.removeItem('kestrawn-view');
    }
    const record = window.kestrawn_record = { games: [], reads: 0, ends: [], violations: [], errors: [] };
    window.addEventListener('error', event => record.errors.push(String(event.message)));
    window.addEventListener('unhandledrejection', event => record.errors.push(String(event.reason)));
    if (values === 'fail') {
        Crypto.prototype.getRandomValues = function () {
            throw new DOMException('no entropy here', 'OperationError');
        };
    } else if (values) {
        let call = 0;
        Crypto.prototype.getRandomValues = function (array) {
            const value = values[Math.min(call, values.length - 1)];
            call += 1;
            const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
            for (let at = 0; at < bytes.length; at++) {
                bytes[at] = (value >>> (8 * (at %% 4))) & 255;
            }
            return array;
        };
    }
    const base64 = bytes => btoa(Array.from(bytes, byte => String.fromCharCode(byte)).join(''));
    document.addEventListener('kestrawn-start', () => record.games.push({ out: [], err: [] }));
    document.addEventListener('kestrawn-output', event => {
        const game = record.games[record.games.length - 1];
        (event.detail.stream === 1 ? game.out : game.err).push(base64(event.detail.bytes));
    });
    document.addEventListener('kestrawn-read', () => { record.reads += 1; });
    document.addEventListener('kestrawn-end', event => record.ends.push(event.detail.status));
    document.addEventListener('kestrawn-failed', event =>
        record.errors.push('kestrawn-failed: ' + event.detail.message));
    document.addEventListener('securitypolicyviolation', event =>
        record.violations.push(event.effectiveDirective + ' ' + event.blockedURI));
})();
"""

# A phone's browser, as the page is told of it.
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/126.0.0.0 Mobile Safari/537.36")

# The prompt after which the game reads each guess.
PROMPT = "what number will you enter into the nuclear bomb defusal system?\n"

# A phone keyboard's keys, as Gboard and most others send them: for each
# key, keydown with keyCode 229, the field's value changed, then input; all
# of them in one task, as when the page is busy. "\b" is the keyboard's
# Backspace, and "\n" its Enter, which such keyboards send as the key itself.
KEYBOARD_229 = """
const field = document.activeElement;
const key = (type, key = 'Unidentified', keyCode = 229) => field.dispatchEvent(new KeyboardEvent(type,
    { key, keyCode, which: keyCode, bubbles: true, cancelable: true }));
for (const typed of arguments[0]) {
    if (typed === '\\n') {
        key('keydown', 'Enter', 13);
        key('keyup', 'Enter', 13);
        continue;
    }
    key('keydown');
    if (typed === '\\b') {
        field.value = field.value.slice(0, -1);
        field.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true }));
    } else {
        field.value += typed;
        field.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: typed, bubbles: true }));
    }
    key('keyup');
}
"""

PASTE = """
const data = new DataTransfer();
data.setData('text/plain', arguments[0]);
document.activeElement.dispatchEvent(
    new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
"""

# Resolves once a service worker controls the page.
CONTROLLED = """
const done = arguments[arguments.length - 1];
if (navigator.serviceWorker.controller) {
    done(true);
} else {
    navigator.serviceWorker.addEventListener('controllerchange', () => done(true), { once: true });
}
"""

# The names of the caches that the page's origin keeps.
CACHE_NAMES = "caches.keys().then(arguments[arguments.length - 1])"

# What the page's origin keeps in its caches: each cache's name and the
# bytes of its answers' bodies (the browser's own bookkeeping aside).
CACHES_KEPT = """
const done = arguments[arguments.length - 1];
(async () => {
    const kept = {};
    for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        let size = 0;
        for (const request of await cache.keys()) {
            size += (await (await cache.match(request)).blob()).size;
        }
        kept[name] = size;
    }
    return kept;
})().then(done, error => done(String(error)));
"""

# The versions of the releases that the page's worker keeps whole, once no
# worker is being installed or is waiting: the last kept is the active
# worker's. (WebKit may tell a page that the active worker is activating
# long after it is.)
RELEASES_KEPT = """
const done = arguments[arguments.length - 1];
(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (!registration?.active || registration.installing || registration.waiting) {
        return [];
    }
    const kept = [];
    for (const name of await caches.keys()) {
        const list = new URL('?kestrawn-list', registration.scope).href;
        if (name.startsWith('kestrawn release ') && await (await caches.open(name)).match(list)) {
            kept.push(name.split(' ').at(-1));
        }
    }
    return kept.sort();
})().then(done, error => done(String(error)));
"""

# The browser's check for a new release of the page's worker, resolved once
# it has fetched the worker (and begun to install a new one).
UPDATE = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(found => found.update()).then(() => done(true), error => done(String(error)));
"""
