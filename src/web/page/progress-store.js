// The page's record of runs, in the browser's IndexedDB: one record per run
// (the name as typed, when it started in UTC, the front-end, the program's
// version, how it ended) holding its letters (wrong judgements, put aside or
// not, seconds to the right answer) in the order they were answered. Each
// answered letter is its own small transaction that writes the run again
// with that letter added, so a tab that dies loses at most the letter in
// progress; a run's end is written when it ends, and a run whose tab died
// keeps "unknown". The letters are kept in their run's record, as numbers in
// one array, because the report reads every run at once: ten thousand such
// records read many times faster than a quarter of a million small ones.
// Nothing here touches the network.
//
// A run made while the page was opened from a class link also carries its
// random UUID and that link (`classLink`); what the class has acknowledged
// of it is kept apart, in the `sent` store ({ id, acked: the end last
// acknowledged or 'refused', letters: how many of its first letters}), so
// that the run's own writes never undo it (class-sender.js reads and marks it).
const kDatabase = 'letrdril-progress';

// The schema, one step per version: a database of an older version is
// brought up step by step, and its records are kept.
const kUpgrades = [
  // 1: the runs with their letters, by an increasing key, found by name.
  (db) => {
    const runs = db.createObjectStore('runs', { keyPath: 'id', autoIncrement: true });
    runs.createIndex('name', 'name');
  },
  // 2: a UUID for every run; the runs of a class found by its link; what the
  // class acknowledged. Runs kept before have no class: they are never sent.
  (db, transaction) => {
    const runs = transaction.objectStore('runs');
    runs.createIndex('classLink', 'classLink');
    db.createObjectStore('sent', { keyPath: 'id' });
    runs.openCursor().onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) return;
      if (!cursor.value.uuid) cursor.update({ ...cursor.value, uuid: randomUuid() });
      cursor.continue();
    };
  },
];
export const kSchemaVersion = kUpgrades.length;

// A run's letters: four numbers each, the letter (0 for A), its wrong
// judgements, 1 if it was put aside, and its seconds (-1 for none: the
// letter was drilled but never answered right).
export const kLetterFields = 4;

// A random version 4 UUID. From getRandomValues, which every context has
// (randomUUID is only there in a secure one, and the page is also served
// over plain http).
export function randomUuid() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function lettersOf(run) {
  const numbers = run.letters instanceof Float64Array ? run.letters : new Float64Array(0);
  const out = [];
  for (let at = 0; at + kLetterFields <= numbers.length; at += kLetterFields) {
    out.push({ letter: numbers[at], misses: numbers[at + 1], putAside: numbers[at + 2] === 1,
               seconds: numbers[at + 3] < 0 ? null : numbers[at + 3] });
  }
  return out;
}

function withLetter(numbers, { letter, misses, putAside, seconds }) {
  const out = new Float64Array(numbers.length + kLetterFields);
  out.set(numbers);
  out.set([letter, misses, putAside ? 1 : 0, typeof seconds === 'number' ? seconds : -1], numbers.length);
  return out;
}

function done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error || new Error('the write was cancelled'));
  });
}

// A short reason for the one line that says why nothing was kept.
export function reasonOf(error) {
  if (!error) return 'unknown error';
  if (error.name === 'QuotaExceededError') return 'the browser\'s storage is full';
  if (error.name === 'VersionError') return 'the stored records are of a newer version of the page';
  if (error.name === 'InvalidStateError' || error.name === 'SecurityError') {
    return 'this browser keeps no storage for the page';
  }
  return error.message || error.name || String(error);
}

export function openDatabase(name = kDatabase) {
  return new Promise((resolve, reject) => {
    let request;
    try {
      if (!globalThis.indexedDB) throw new Error('this browser has no IndexedDB');
      request = indexedDB.open(name, kSchemaVersion);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = (event) => {
      for (let version = event.oldVersion; version < kSchemaVersion; version += 1) {
        kUpgrades[version](request.result, request.transaction);
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another tab with a newer page: let it upgrade; this tab stops writing.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('another tab holds the records open'));
  });
}

export class ProgressStore {
  // `classLink`: the class the page was opened from, or null.
  constructor(name = kDatabase, classLink = null) {
    this.name = name;
    this.classLink = classLink;
    this.written = () => {};  // told after each write of a run that was kept
    this.db = null;
    this.opening = null;
    this.failure = null;  // the first write that failed, as a reason
    this.run = null;      // the run being written: { record, id (a promise) }
  }

  open() {
    if (!this.opening) {
      this.opening = openDatabase(this.name).then((db) => { this.db = db; return db; });
    }
    return this.opening;
  }

  fail(error) {
    if (!this.failure) this.failure = reasonOf(error);
  }

  // A write of its own transaction over `stores`; `work` puts the records.
  // A write whose requests are all made by `work` itself is committed at
  // once; one that goes on from its requests' answers (a cursor) is not.
  async write(stores, work, { atOnce = true } = {}) {
    const db = await this.open();
    const transaction = db.transaction(stores, 'readwrite', { durability: 'strict' });
    const result = work(transaction);
    // Sent at once, without waiting for the requests' answers: a tab that is
    // closing still gets its last write through.
    if (atOnce && transaction.commit) transaction.commit();
    await finished(transaction);
    return result;
  }

  // The run has reached its first letter: `codes` the name as typed (code
  // page 437 bytes), `name` as the screen shows it, `started` in seconds
  // since 1970 UTC. Resolves to the run's key; its letters and end wait for it.
  startRun({ codes, name, started, version }) {
    const record = { name, codes, started, frontEnd: 'page', version, ended: 'unknown', letters: new Float64Array(0),
                     uuid: randomUuid() };
    if (this.classLink) record.classLink = this.classLink;
    const id = this.write(['runs'], (t) => done(t.objectStore('runs').add({ ...record })))
      .then((key) => { this.written(); return key; })
      .catch((error) => { this.fail(error); return null; });
    this.run = { record, id };
    return id;
  }

  // The run as it stands now, written again: one transaction.
  putRun(run) {
    const record = { ...run.record };
    return run.id.then((id) => {
      if (id === null) return undefined;
      return this.write(['runs'], (t) => { t.objectStore('runs').put({ ...record, id }); })
        .then(() => this.written());
    }).catch((error) => this.fail(error));
  }

  // One letter (0 for A) answered right.
  letter({ letter, misses, putAside, seconds }) {
    if (!this.run) return Promise.resolve();
    this.run.record.letters = withLetter(this.run.record.letters, { letter, misses, putAside, seconds });
    return this.putRun(this.run);
  }

  // How the run ended ('finished', 'break', 'error', 'hang-up'), with the
  // letters drilled but never answered right (no seconds): one transaction.
  endRun(ended, unanswered = []) {
    const run = this.run;
    this.run = null;
    if (!run) return Promise.resolve();
    run.record.ended = ended;
    for (const { letter, misses, putAside } of unanswered) {
      run.record.letters = withLetter(run.record.letters, { letter, misses, putAside, seconds: null });
    }
    return this.putRun(run);
  }

  get running() { return this.run !== null; }

  // The runs made under a class (under `classLink` only, when given) with
  // what the class acknowledged of each: [{ run, sent: { id, acked,
  // letters } }], oldest first.
  async classRuns(classLink) {
    const db = await this.open();
    const t = db.transaction(['runs', 'sent'], 'readonly');
    const [runs, sent] = await Promise.all([
      done(t.objectStore('runs').index('classLink').getAll(classLink)),
      done(t.objectStore('sent').getAll()),
    ]);
    const byId = new Map(sent.map((entry) => [entry.id, entry]));
    runs.sort((a, b) => a.id - b.id);  // the index gives them by link first
    return runs.map((run) => ({ run, sent: byId.get(run.id) || { id: run.id, acked: null, letters: 0 } }));
  }

  // Marks what the class answered for: `entries` as { id, acked, letters },
  // each only while its run is kept (an answer that comes after Forget
  // leaves nothing behind).
  mark(entries) {
    return this.write(['runs', 'sent'], (t) => {
      const runs = t.objectStore('runs');
      const sent = t.objectStore('sent');
      for (const entry of entries) {
        runs.getKey(entry.id).onsuccess = (event) => {
          if (event.target.result !== undefined) sent.put(entry);
        };
      }
    }, { atOnce: false });
  }

  // Every run with its letters, oldest first: [{ id, name, codes, started,
  // frontEnd, version, ended, letters }] (lettersOf reads the letters).
  async history() {
    const db = await this.open();
    return done(db.transaction(['runs'], 'readonly').objectStore('runs').getAll());
  }

  // Deletes every run for which `belongs(run)` holds, with what a class
  // acknowledged of it, in one transaction (so runs kept since the report
  // was read go too). What is left in `sent` of runs gone before goes too.
  // Resolves to their count.
  forget(belongs) {
    let count = 0;
    return this.write(['runs', 'sent'], (t) => {
      const kept = new Set();
      t.objectStore('runs').openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) {
          t.objectStore('sent').openCursor().onsuccess = (sentEvent) => {
            const entry = sentEvent.target.result;
            if (!entry) return;
            if (!kept.has(entry.key)) entry.delete();
            entry.continue();
          };
          return;
        }
        if (belongs(cursor.value)) {
          cursor.delete();
          count += 1;
        } else {
          kept.add(cursor.key);
        }
        cursor.continue();
      };
    }, { atOnce: false }).then(() => count);
  }
}
