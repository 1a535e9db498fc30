// The game's code, fetched and compiled once for every game the page plays.
// It is its own module, imported first, so that the fetch and the compiling
// (which the browser does beside the page's other work) begin before the
// terminal's much larger script is evaluated.
//
// index.html preloads it, so that its fetch begins with the page's. WebKit
// gives a preload's response to no fetch() of the page, and fetches the
// file again unless the first fetch is over and in its HTTP cache: so the
// fetch here waits for the preload to end, and takes its copy from there.

// The game's address, under the name the build gives it (its bundler's file
// loader).
import game_file from './kestrawn.wasm';

const url = new URL(game_file, import.meta.url).href;

function preload_over() {
    const preload = Array.from(document.querySelectorAll('link[rel="preload"]')).find(link => link.href === url);
    if (!preload || performance.getEntriesByName(url).length > 0) {
        return Promise.resolve();
    }
    return new Promise(resolve => {
        preload.addEventListener('load', resolve, { once: true });
        preload.addEventListener('error', resolve, { once: true });
    });
}

async function compile() {
    await preload_over();
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(`${url}: ${response.status} ${response.statusText}`);
    }
    // Compiled as it arrives where the server says what it is; a server
    // that does not say application/wasm gets it compiled once it is all here.
    if (response.headers.get('Content-Type')?.split(';')[0].trim() === 'application/wasm') {
        return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
}

export const game_code = compile();
