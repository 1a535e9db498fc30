// ESLint's flat configuration for the page's JavaScript: its recommended
// rules over the page's modules, which run in a browser, and the service
// worker, a classic script that runs in a worker; and in both, no function
// longer than a screen (60 lines, not counting blank lines and comments),
// so that each step reads at a sitting.
//
// The eslint leg runs it with the development dependencies that
// package-lock.json pins, installed into the build tree (tools/legs/eslint).
// From web/ after `npm ci`, `npx eslint` runs it too.

import js from '@eslint/js';
import globals from 'globals';

const a_screen = { max: 60, skipBlankLines: true, skipComments: true };

export default [
    js.configs.recommended,
    {
        files: ['**/*.js', '**/*.mjs'],
        ignores: ['**/service_worker.js'],
        languageOptions: {
            ecmaVersion: 'latest',
            sourceType: 'module',
            globals: globals.browser,
        },
        rules: {
            // A terminal's keys and escape sequences are control
            // characters, and the page's patterns match them on purpose.
            'no-control-regex': 'off',
            'max-lines-per-function': ['error', a_screen],
        },
        linterOptions: {
            reportUnusedDisableDirectives: 'error',
        },
    },
    {
        files: ['**/service_worker.js'],
        languageOptions: {
            ecmaVersion: 'latest',
            sourceType: 'script',
            globals: globals.serviceworker,
        },
        rules: {
            'max-lines-per-function': ['error', a_screen],
        },
    },
    {
        files: ['**/eslint.config.mjs'],
        languageOptions: {
            globals: globals.node,
        },
    },
];
