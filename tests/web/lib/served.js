// The built page served from 127.0.0.1 and a browser, for the tests of one
// file: started before them and closed after them.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './browser.js';
import { serve } from '../../../scripts/web_server.mjs';

// The built page's folder, as ctest names it.
export const kPageDir = process.env.LETRDRIL_PAGE_DIR;

// `options` as serve() takes them. The object's `server` and `browser` are
// there once the tests run.
export function servePage(options = {}) {
  const served = { server: null, browser: null };
  before(async () => {
    assert.ok(kPageDir, 'LETRDRIL_PAGE_DIR names the built page folder');
    served.server = await serve(kPageDir, options);
    served.browser = await launch();
  });
  after(async () => {
    await served.browser?.close();
    await served.server?.close();
  });
  return served;
}
