// The page in a class: sends the runs it made while opened from a class link
// to that class, from its own record, so that a page that was offline,
// asleep or closed sends them when it next can: on its next load, on the
// browser's `online` event, after each run's write, and on a timer that
// waits longer after each failure (one second, doubling, at most five
// minutes). A run and its letters are marked only after the class answers
// 2xx; a run the class refuses for good (another 4xx than 408 and 429) is
// not sent again and stays in the record. A run goes to the class it was
// made in, also when the page is opened from another class's link since
// (the current class's runs first); opened from no class link, it sends
// nothing. Its state lives in one closure,
// so that the minifier can shorten every name (the page's size).
import { lettersOf, randomUuid } from './progress-store.js';

const kRunsPerPost = 20;

// The class the page was opened from: /c/CODE/ (ten characters without
// look-alikes), or null.
export function classOf(location) {
  const match = /^\/c\/([2-9a-hjkmnp-z]{10})\//.exec(location.pathname);
  return match && {
    link: `${location.origin}/c/${match[1]}/`,
    runsUrl: `${location.origin}/api/classes/${match[1]}/runs`,
  };
}

// The class of a run's link as this page reaches it, or null.
function targetOf(link) {
  try {
    const url = new URL(link);
    return url.origin === location.origin ? classOf(url) : null;
  } catch {
    return null;
  }
}

// This browser's device id, made once and kept (without storage: one for
// this load).
function deviceId() {
  let id = randomUuid().replaceAll('-', '');
  try {
    const kept = localStorage.getItem('letrdril-device');
    if (/^[\w-]{16,64}$/.test(kept || '')) return kept;
    localStorage.setItem('letrdril-device', id);
  } catch {
    // no storage
  }
  return id;
}

const isDue = ({ run, sent }) => sent.acked !== 'refused' &&
  (sent.acked !== run.ended || sent.letters < lettersOf(run).length);

const bodyOf = (device, due) => JSON.stringify({
  device,
  runs: due.map(({ run, sent }) => ({
    run: run.uuid, name: run.name, started: run.started, front_end: 'page',
    version: String(run.version).slice(0, 32), ended: run.ended,
    letters: lettersOf(run).slice(sent.letters).map(({ letter, misses, putAside, seconds }) => (
      { letter, wrong: misses, put_aside: putAside, seconds })),
  })),
});

// Joins the class of the page's address, if it is a class link: the runs
// made from now on are the class's, and the sending starts.
export function joinClass(store, location) {
  const joined = classOf(location);
  if (!joined) return;
  store.classLink = joined.link;
  const device = deviceId();
  let sending = false;     // a round under way
  let again = false;       // woken during it: another follows
  let oneAtATime = false;  // after a refused post of several runs
  let backoff = 0;
  let timer = 0;

  const later = (wait) => {
    backoff = Math.min(Math.max(backoff * 2, 1000, wait), 300000);
    timer = setTimeout(() => { timer = 0; wake(); }, backoff);
  };

  async function round() {
    for (;;) {
      // The classes of this server only (the record is this origin's).
      const all = (await store.classRuns()).filter((entry) => isDue(entry) && targetOf(entry.run.classLink));
      if (!all.length) return;
      const link = all.some(({ run }) => run.classLink === joined.link) ? joined.link : all[0].run.classLink;
      const due = all.filter(({ run }) => run.classLink === link).slice(0, oneAtATime ? 1 : kRunsPerPost);
      let answer;
      try {
        answer = await fetch(targetOf(link).runsUrl, {
          method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: bodyOf(device, due), cache: 'no-store', credentials: 'omit',
        });
      } catch {
        return later(0);  // offline, or the class cannot be reached
      }
      const { status } = answer;
      answer.body?.cancel().catch(() => {});
      if (status >= 200 && status < 300) {
        backoff = 0;
        await store.mark(due.map(({ run, sent }) => (
          { id: run.id, acked: run.ended, letters: Math.max(sent.letters, lettersOf(run).length) })));
      } else if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
        // One bad run must not keep the others out: they go one by one.
        if (due.length > 1) oneAtATime = true;
        else await store.mark([{ ...due[0].sent, acked: 'refused' }]);
      } else {
        const seconds = Number(answer.headers.get('Retry-After'));
        return later(Number.isFinite(seconds) ? 1000 * seconds : 0);
      }
    }
  }

  // Something was kept: send now, unless waiting after a failure.
  function wake() {
    if (timer) return;
    if (sending) {
      again = true;
      return;
    }
    sending = true;
    round().catch(() => later(0)).finally(() => {
      sending = false;
      if (again) {
        again = false;
        wake();
      }
    });
  }

  store.written = wake;
  addEventListener('online', () => {
    clearTimeout(timer);
    timer = 0;
    backoff = 0;
    wake();
  });
  wake();
}
