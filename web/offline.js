// Keeps the site in the browser, so that after one visit the story plays
// offline and the page can be installed: registers the site's service worker
// (service_worker.js says what it keeps and how a new release takes over).

// Registers the worker once the page has loaded, so that what the worker
// keeps comes from what the page has fetched rather than from the network
// again. The browser checks the worker for a new release at each visit,
// never from its HTTP cache. A browser without service workers, or a page
// opened from a file, plays online as before.
export function keep_offline() {
    if (!('serviceWorker' in navigator)) {
        return;
    }
    const register = () => {
        navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' }).catch(() => {
            // Nothing is kept: the page plays as it would without a worker.
        });
    };
    if (document.readyState === 'complete') {
        register();
    } else {
        window.addEventListener('load', register, { once: true });
    }
}
