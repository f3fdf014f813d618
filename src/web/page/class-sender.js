// The page in a class: sends the runs it made while opened from the class
// link to the class, from its own record, so that a page that was offline,
// asleep or closed sends them when it next can: on its next load, on the
// browser's `online` event, after each run's write, and on a timer that
// waits longer after each failure. A run and its letters are marked only
// after the class answers 2xx; a run the class refuses for good (another
// 4xx than 408 and 429) is not sent again and stays in the record.
import { lettersOf, randomUuid } from './progress-store.js';

const kRunsPerPost = 20;
const kLeastBackoff = 1000;
const kMostBackoff = 300000;
const kDeviceKey = 'letrdril-device';

// The class the page was opened from: /c/CODE/ (ten characters without
// look-alikes), or null.
export function classOf(location) {
  const match = /^\/c\/([23456789abcdefghjkmnpqrstuvwxyz]{10})\//.exec(location.pathname);
  if (!match) return null;
  return {
    link: `${location.origin}/c/${match[1]}/`,
    runsUrl: `${location.origin}/api/classes/${match[1]}/runs`,
  };
}

// This browser's device id, made once and kept.
function deviceId() {
  try {
    let id = localStorage.getItem(kDeviceKey);
    if (!/^[A-Za-z0-9_-]{16,64}$/.test(id || '')) {
      id = randomUuid().replaceAll('-', '');
      localStorage.setItem(kDeviceKey, id);
    }
    return id;
  } catch {
    return randomUuid().replaceAll('-', '');  // no storage: one id for this load
  }
}

function isDue({ run, sent }) {
  if (sent.acked === 'refused') return false;
  return sent.acked !== run.ended || sent.letters < lettersOf(run).length;
}

function bodyOf(device, due) {
  return JSON.stringify({
    device,
    runs: due.map(({ run, sent }) => ({
      run: run.uuid,
      name: run.name,
      started: run.started,
      front_end: 'page',
      version: String(run.version).slice(0, 32),
      ended: run.ended,
      letters: lettersOf(run).slice(sent.letters).map(({ letter, misses, putAside, seconds }) => (
        { letter, wrong: misses, put_aside: putAside, seconds })),
    })),
  });
}

export class ClassSender {
  constructor(store, joined) {
    this.store = store;
    this.joined = joined;
    this.device = deviceId();
    this.sending = null;   // the round under way
    this.again = false;    // woken during a round: another follows
    this.backoff = 0;
    this.timer = 0;
    this.oneAtATime = false;
    this.posts = 0;
  }

  start() {
    this.store.written = () => this.wake();
    window.addEventListener('online', () => {
      clearTimeout(this.timer);
      this.timer = 0;
      this.backoff = 0;
      this.wake();
    });
    this.wake();
  }

  // Something was kept: send now, unless waiting after a failure.
  wake() {
    if (this.timer) return;
    if (this.sending) {
      this.again = true;
      return;
    }
    this.sending = this.round().finally(() => {
      this.sending = null;
      if (this.again) {
        this.again = false;
        this.wake();
      }
    });
  }

  later(retryAfter) {
    this.backoff = Math.min(Math.max(this.backoff * 2, kLeastBackoff, retryAfter), kMostBackoff);
    this.timer = setTimeout(() => { this.timer = 0; this.wake(); }, this.backoff);
  }

  async round() {
    for (;;) {
      let due;
      try {
        due = (await this.store.classRuns(this.joined.link)).filter(isDue);
      } catch {
        return this.later(0);
      }
      if (due.length === 0) return undefined;
      due = due.slice(0, this.oneAtATime ? 1 : kRunsPerPost);
      let answer;
      try {
        this.posts += 1;
        answer = await fetch(this.joined.runsUrl, {
          method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: bodyOf(this.device, due), cache: 'no-store', credentials: 'omit',
        });
      } catch {
        return this.later(0);  // offline, or the class cannot be reached
      }
      const status = answer.status;
      answer.body?.cancel().catch(() => {});
      if (status >= 200 && status < 300) {
        this.backoff = 0;
        await this.store.mark(due.map(({ run, sent }) => (
          { id: run.id, acked: run.ended, letters: Math.max(sent.letters, lettersOf(run).length) })));
      } else if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
        // One bad run must not keep the others out: they go one by one.
        if (due.length > 1) this.oneAtATime = true;
        else await this.store.mark([{ ...due[0].sent, acked: 'refused' }]);
      } else {
        const seconds = Number(answer.headers.get('Retry-After'));
        return this.later(Number.isFinite(seconds) ? 1000 * seconds : 0);
      }
    }
  }
}

// Joins the class of the page's address, if it is a class link: the runs
// made from now on are the class's, and the sender starts.
export function joinClass(store, location) {
  const joined = classOf(location);
  if (!joined) return null;
  store.classLink = joined.link;
  const sender = new ClassSender(store, joined);
  sender.start();
  return sender;
}
