// The page's record of runs, in the browser's IndexedDB: one record per run
// (the name as typed, when it started in UTC, the front-end, the program's
// version, how it ended) and one per answered letter (wrong judgements, put
// aside or not, seconds to the right answer). Each answered letter is its own
// small transaction, so a tab that dies loses at most the letter in progress;
// a run's end is written when it ends, and a run whose tab died keeps
// "unknown". Nothing here touches the network.
const kDatabase = 'letrdril-progress';

// The schema, one step per version: a database of an older version is
// brought up step by step, and its records are kept.
const kUpgrades = [
  // 1: the runs, by an increasing key, found by name; the letters by run and
  // the order they were recorded in.
  (db) => {
    const runs = db.createObjectStore('runs', { keyPath: 'id', autoIncrement: true });
    runs.createIndex('name', 'name');
    db.createObjectStore('letters', { keyPath: ['run', 'order'] });
  },
];
export const kSchemaVersion = kUpgrades.length;

// The letters of run `id`: every [id, order] key.
const lettersOf = (id) => IDBKeyRange.bound([id], [id, []]);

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
  constructor(name = kDatabase) {
    this.name = name;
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
    const record = { name, codes, started, frontEnd: 'page', version, ended: 'unknown' };
    const id = this.write(['runs'], (t) => done(t.objectStore('runs').add(record)))
      .catch((error) => { this.fail(error); return null; });
    this.run = { record, id, letters: 0 };
    return id;
  }

  // One letter (0 for A) answered right: one transaction.
  letter({ letter, misses, putAside, seconds }) {
    const run = this.run;
    if (!run) return Promise.resolve();
    const order = run.letters++;
    return run.id.then((id) => {
      if (id === null) return undefined;
      return this.write(['letters'], (t) => {
        t.objectStore('letters').put({ run: id, order, letter, misses, putAside, seconds });
      });
    }).catch((error) => this.fail(error));
  }

  // How the run ended ('finished', 'break', 'error', 'hang-up'), with the
  // letters drilled but never answered right (no seconds): one transaction.
  endRun(ended, unanswered = []) {
    const run = this.run;
    this.run = null;
    if (!run) return Promise.resolve();
    run.record.ended = ended;
    const rest = unanswered.map((letter) => ({ ...letter, order: run.letters++ }));
    return run.id.then((id) => {
      if (id === null) return undefined;
      return this.write(['runs', 'letters'], (t) => {
        t.objectStore('runs').put({ ...run.record, id });
        for (const { order, letter, misses, putAside } of rest) {
          t.objectStore('letters').put({ run: id, order, letter, misses, putAside, seconds: null });
        }
      });
    }).catch((error) => this.fail(error));
  }

  get running() { return this.run !== null; }

  // Every run with its letters, oldest first: [{ id, name, codes, started,
  // frontEnd, version, ended, letters: [{ letter, misses, putAside, seconds }] }].
  async history() {
    const db = await this.open();
    const transaction = db.transaction(['runs', 'letters'], 'readonly');
    const [runs, letters] = await Promise.all([
      done(transaction.objectStore('runs').getAll()),
      done(transaction.objectStore('letters').getAll()),
    ]);
    const byId = new Map(runs.map((run) => [run.id, { ...run, letters: [] }]));
    for (const { run, letter, misses, putAside, seconds } of letters) {
      const owner = byId.get(run);
      if (owner) owner.letters.push({ letter, misses, putAside, seconds });
    }
    return [...byId.values()];
  }

  // Deletes every run for which `belongs(run)` holds, and its letters, in
  // one transaction (so runs kept since the report was read go too).
  forget(belongs) {
    let count = 0;
    return this.write(['runs', 'letters'], (t) => {
      const letters = t.objectStore('letters');
      t.objectStore('runs').openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        if (belongs(cursor.value)) {
          letters.delete(lettersOf(cursor.value.id));
          cursor.delete();
          count += 1;
        }
        cursor.continue();
      };
    }, { atOnce: false }).then(() => count);
  }
}
