// The browser engines a visitor may bring, started from the system's own executables
// and driven through WebDriver BiDi (puppeteer-core): Debian's Chromium and Firefox ESR.
// Nothing is downloaded; an engine whose executable is missing fails its test with the
// package to install instead of being skipped. Headless, no first-run or background
// traffic, and a fresh profile per launch.
import { accessSync, constants } from 'node:fs';
import puppeteer from 'puppeteer-core';
import { kChromiumArgs, kChromiumPath } from './chromium.mjs';

export const kEngines = {
  chromium: {
    executable: kChromiumPath,
    package: 'chromium',
    launch: (executablePath) => puppeteer.launch({
      browser: 'chrome', protocol: 'webDriverBiDi', executablePath, headless: true, args: kChromiumArgs,
    }),
  },
  firefox: {
    executable: process.env.ORV_FIREFOX || '/usr/bin/firefox-esr',
    package: 'firefox-esr',
    launch: (executablePath) => puppeteer.launch({
      browser: 'firefox', executablePath, headless: true,
      extraPrefsFirefox: {
        'app.update.enabled': false,
        'browser.safebrowsing.downloads.remote.enabled': false,
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'extensions.getAddons.cache.enabled': false,
      },
    }),
  },
};

// Starts the named engine; fails when it is unknown or its executable is not there.
export async function launchEngine(name) {
  const engine = kEngines[name];
  if (!engine) throw new Error(`unknown browser engine "${name}" (known: ${Object.keys(kEngines).join(', ')})`);
  try {
    accessSync(engine.executable, constants.X_OK);
  } catch {
    throw new Error(`${engine.executable} is missing: install the Debian package ${engine.package} ` +
      '(scripts/install-deps.sh)');
  }
  return engine.launch(engine.executable);
}
