// ESLint for the page's program: the viewer's modules and the loader.
// Every function at most 60 lines (the loader's wrapping IIFE, its scope,
// aside), and ESLint's recommended rules.
import js from '@eslint/js';
import globals from 'globals';

const functionLength = ['error', { max: 60, skipBlankLines: false, skipComments: false, IIFEs: false }];

export default [
  js.configs.recommended,
  {
    files: ['viewer/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
    rules: { 'max-lines-per-function': functionLength },
  },
  {
    files: ['loader.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
    rules: { 'max-lines-per-function': functionLength },
  },
];
