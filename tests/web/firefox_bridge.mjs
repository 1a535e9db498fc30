// The go-between of firefox_player.py and Firefox: puppeteer-core launches
// Debian's Firefox headless and speaks WebDriver BiDi to it, and this
// program answers one JSON request a line on standard input with one JSON
// answer a line on standard output, so that the Python body needs no BiDi
// client of its own. It ends when its standard input closes (the body has
// quit, or died), and takes Firefox with it.
//
//   node firefox_bridge.mjs '{"node_modules": ..., "firefox": ..., "profile": ..., "prefs": {...}}'
//
// Requests, each {"id": n, "do": ..., "timeout": s (or the patience), ...};
// each answer {"id": n, "value": ...} or {"id": n, "error": "..."}:
//   bidi      {method, params}: a BiDi command, its result
//   call      {context, function, arguments}: calls a function
//             declaration in the context's page (or "chrome": Firefox's own
//             window, with system access) with one string, the arguments
//             as JSON, and answers the string it returns (or resolves with)
//   requested {}: every URL that BiDi has told of since the last time
//   quit      {}: closes Firefox, answers, and ends
// The first line written, before any request is read, is
// {"ready": {"pid": Firefox's, "context": the tab's, "chrome": its window's}},
// or {"failed": why} from a Firefox that cannot play the cases.

import { createRequire } from 'node:module';
import path from 'node:path';
import readline from 'node:readline';

const settings = JSON.parse(process.argv[2]);
const require = createRequire(path.join(settings.node_modules, 'kestrawn-bridge.js'));
const puppeteer = require('puppeteer-core');

function answer(message) {
    process.stdout.write(JSON.stringify(message) + '\n');
}

const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: settings.firefox,
    headless: true,
    userDataDir: settings.profile,
    extraPrefsFirefox: settings.prefs,
    // System access lets a script run in Firefox's own window, where the
    // preferences, the caches and the clipboard are, which BiDi has no word for.
    args: ['--remote-allow-system-access'],
    // The viewport is the body's to set; puppeteer's own would come first.
    defaultViewport: null,
    // Without it puppeteer keeps every response's body for its own network
    // API, which the body does not use; the body subscribes to what it needs.
    networkEnabled: false,
    protocolTimeout: 0,
    timeout: settings.patience * 1000,
});
const connection = browser.connection;

async function send(method, params) {
    return (await connection.send(method, params)).result;
}

const requested = [];
connection.on('network.beforeRequestSent', event => requested.push(event.request.url));
await send('session.subscribe', { events: ['network.beforeRequestSent'] });

// puppeteer's launch ends once Firefox has said that its first window is
// open (BiDi's session.new answers only then) and its tab is there. The
// chrome context wanted is that tab's window: a Firefox that lists no
// context of its own windows (ESR 140 takes "moz:scope" for no word of its
// own, and lists the tabs again) cannot play the cases, and says so.
const tab = (await send('browsingContext.getTree', { maxDepth: 0 })).contexts[0];
const chrome = (await send('browsingContext.getTree', { maxDepth: 0, 'moz:scope': 'chrome' })).contexts
    .find(context => context['moz:scope'] === 'chrome' && context.clientWindow === tab.clientWindow)?.context;
if (!chrome) {
    answer({ failed: `${await browser.version()} lists no context of its own window over WebDriver BiDi `
        + '("moz:scope": "chrome"), which the cases need: ESR 153 does' });
    await browser.close();
    process.exit(1);
}
const top = tab.context;

// A request that Firefox never answers (a script's callback never called, a
// page that went away under it) ends with an error after the body's
// patience, rather than hang the body.
function within(seconds, promise) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`no answer within ${seconds} s`)), seconds * 1000);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function call({ context, function: declaration, arguments: given }) {
    const result = await send('script.callFunction', {
        functionDeclaration: declaration,
        arguments: [{ type: 'string', value: given }],
        target: { context: context === 'chrome' ? chrome : context },
        awaitPromise: true,
        resultOwnership: 'none',
    });
    if (result.type === 'exception') {
        throw new Error(result.exceptionDetails.text);
    }
    return result.result.type === 'string' ? result.result.value : null;
}

let closing = null;
function close() {
    closing ??= browser.close().catch(() => browser.process()?.kill('SIGKILL'));
    return closing;
}

const handlers = {
    bidi: ({ method, params }) => send(method, params ?? {}),
    call,
    requested: () => requested.splice(0),
    quit: close,
};

async function serve(line) {
    let request;
    try {
        request = JSON.parse(line);
        const handler = handlers[request.do];
        if (!handler) {
            throw new Error(`no request ${request.do}`);
        }
        const value = await within(request.timeout ?? settings.patience, handler(request));
        answer({ id: request.id, value: value ?? null });
    } catch (error) {
        // A protocol error's message goes on with Firefox's own stack: its
        // original is the error and its message alone.
        answer({ id: request?.id ?? null, error: String(error?.originalMessage ?? error?.message ?? error) });
    }
    if (request?.do === 'quit') {
        process.exit(0);
    }
}

// Firefox goes with this program, however it ends (puppeteer kills it as
// the program exits, or on a signal); and a Firefox that goes of itself
// ends it.
browser.on('disconnected', () => {
    if (!closing) {
        process.exit(1);
    }
});
// A body that is gone reads no more answers.
process.stdout.on('error', () => close().finally(() => process.exit(1)));
const lines = readline.createInterface({ input: process.stdin });
lines.on('line', line => serve(line));
lines.on('close', () => close().finally(() => process.exit(0)));

answer({ ready: { pid: browser.process()?.pid ?? null, context: top, chrome } });
