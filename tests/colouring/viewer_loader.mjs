// Lets node import the page's viewer modules the way the page's bundler
// does (node --import viewer_loader.mjs ...): `three` from the browser
// checks' npm folder, the shader files as their text.
import { register } from 'node:module';

register('./viewer_hooks.mjs', import.meta.url);
