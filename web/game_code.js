// The game's code, fetched and compiled once for every game the page plays.
// It is its own module, imported first, so that the fetch and the compiling
// (which the browser does beside the page's other work) begin before the
// terminal's much larger script is evaluated.

async function compile() {
    const response = await fetch('kestrawn.wasm');
    if (!response.ok) {
        throw new Error(`kestrawn.wasm: ${response.status} ${response.statusText}`);
    }
    // Compiled as it arrives where the server says what it is; a server
    // that does not say application/wasm gets it compiled once it is all here.
    if (response.headers.get('Content-Type')?.split(';')[0].trim() === 'application/wasm') {
        return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
}

export const game_code = compile();
