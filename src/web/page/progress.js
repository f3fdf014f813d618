// The page's progress record: what the drill reports (a run started, a letter
// answered, the run ended) written to the browser's own storage, and the
// controls around it: "Progress" shows the report on the drill's canvas (the
// same screen as the program's report, drawn by the same code, in the drill's
// module) and offers its CSV as a download made in
// the page (a Blob URL, no network); "Forget" deletes the records of the
// player the report shows, once the player has confirmed it. While a run is
// in progress the report waits: the drill's screen and timing stay the
// drill's.
import { ProgressStore, kLetterFields, reasonOf } from './progress-store.js';

const kCellBytes = 2000 * 2;

// The report as a real table, for screen readers: every text set as text,
// never as markup (the names are children's input).
function tableOf(lines) {
  const table = document.createElement('table');
  const [caption, header, ...rows] = lines;
  if (caption) table.createCaption().textContent = caption[0];
  const row = (cells, tag, parent) => {
    const tr = document.createElement('tr');
    cells.forEach((text, i) => {
      const cell = document.createElement(i === 0 && tag === 'td' ? 'th' : tag);
      if (cell.tagName === 'TH') cell.scope = tag === 'th' ? 'col' : 'row';
      cell.textContent = text;
      tr.append(cell);
    });
    parent.append(tr);
  };
  if (header) row(header, 'th', table.createTHead());
  const body = table.createTBody();
  for (const cells of rows) row(cells, 'td', body);
  return table;
}

// The report's part of the module, with texts through its scratch buffer (a
// stored name as its code page 437 bytes, the other texts as UTF-8).
function reportOf(report) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const scratch = () => report._letrdril_report_text();
  // Puts `parts` (byte arrays) one after another; returns their lengths,
  // each cut to what is left of the buffer.
  const put = (parts) => {
    let at = scratch();
    let room = report._letrdril_report_text_size();
    return parts.map((bytes) => {
      const length = Math.min(bytes.length, room);
      report.HEAPU8.set(bytes.subarray(0, length), at);
      at += length;
      room -= length;
      return length;
    });
  };
  const codesOf = (run) => (run.codes instanceof Uint8Array ? run.codes : encoder.encode(String(run.name ?? '')));
  // The front-end, version and end repeat from run to run: each encoded once.
  const texts = new Map();
  const text = (value) => {
    const key = String(value ?? '');
    let bytes = texts.get(key);
    if (!bytes) texts.set(key, bytes = encoder.encode(key));
    return bytes;
  };
  const cells = (address) => report.HEAPU8.slice(address, address + kCellBytes);
  let shown = null;  // the cells drawn last
  return {
    // The history from the store, then the list of players drawn.
    show(history) {
      report._letrdril_report_clear();
      for (const run of history) {
        const lengths = put([codesOf(run), text(run.frontEnd), text(run.version), text(run.ended)]);
        const letters = run.letters instanceof Float64Array ? run.letters : new Float64Array(0);
        const count = Math.floor(letters.length / kLetterFields);
        const at = report._letrdril_report_letters(count) / 8;
        report.HEAPF64.set(letters.subarray(0, count * kLetterFields), at);
        report._letrdril_report_run(run.id, Number(run.started), ...lengths, count);
      }
      shown = report._letrdril_report_show();
      return cells(shown);
    },
    // A key: the cells drawn again, or null once the report is left.
    key(name, code, modifiers) {
      return report._letrdril_report_key(name, code, modifiers) === 1 ? cells(shown) : null;
    },
    csv() {
      const address = report._letrdril_report_csv();
      return report.HEAPU8.slice(address, address + report._letrdril_report_csv_size());
    },
    // The shown page as lines of tab-separated cells: caption, header, rows.
    table() {
      const address = report._letrdril_report_table();
      const bytes = report.HEAPU8.subarray(address, address + report._letrdril_report_table_size());
      return decoder.decode(bytes).split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
    },
    // The player whose report is shown ('' while the list is shown).
    player() {
      const length = report._letrdril_report_player();
      return decoder.decode(report.HEAPU8.slice(scratch(), scratch() + length));
    },
    // Whether a stored run is the shown player's, by the report's own rule.
    isPlayer: (run) => report._letrdril_report_is_player(put([codesOf(run)])[0]) === 1,
  };
}

export class ProgressControls {
  constructor(module, elements) {
    this.module = module;
    this.elements = elements;  // { progress, forget, csv, dialog, question, keep, confirm, status, table }
    this.pending = 0;          // writes not yet finished
    this.store = new ProgressStore();
    this.report = null;        // the report's calls, once the module is up
    this.shown = false;
    this.csvUrl = '';
    this.running = false;
    this.showing = null;  // the report being loaded
    this.leftOver = [];   // letters of the ending run never answered right
    this.player = '';
    // Asked once, when the first run is kept: that the browser keep the
    // records when it clears storage to make room.
    this.persistAsked = false;

    const { progress, forget, csv, dialog, keep, confirm } = elements;
    progress.addEventListener('click', () => (this.shown ? this.hide() : this.show()));
    csv.addEventListener('click', () => this.saveCsv());
    forget.addEventListener('click', () => this.askForget());
    keep.addEventListener('click', () => dialog.close('keep'));
    confirm.addEventListener('click', () => dialog.close('forget'));
    dialog.addEventListener('close', () => {
      if (dialog.returnValue === 'forget') this.forget();
      else this.focusScreen();
    });
    // A tab that is closed or navigated away ends its run as a hang-up,
    // where the browser still lets the write through; otherwise the run
    // stays "unknown". A page kept for going back to may yet go on.
    window.addEventListener('pagehide', (event) => {
      if (!event.persisted && this.store.running && this.module._letrdril_web_hang_up) {
        this.module._letrdril_web_hang_up();
      }
    });
  }

  // Opens the store before it is needed, so that a failure is known before
  // the first run is recorded.
  openStore() {
    this.store.open().catch((error) => this.store.fail(error));
  }

  // The drill module's record port: the name as typed (code page 437 bytes)
  // and as the screen shows it, and the program's version; the start is
  // stamped here.
  runStarted(codes, name, version) {
    this.running = true;
    this.leftOver = [];
    this.elements.progress.disabled = true;
    if (this.shown) this.hide();
    const started = Math.floor(Date.now() / 1000);
    this.writing(this.store.startRun({ codes, name, version, started }));
    if (!this.persistAsked) {
      this.persistAsked = true;
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    }
  }

  letterAnswered(letter, misses, putAside, seconds) {
    this.writing(this.store.letter({ letter, misses, putAside, seconds }));
  }

  // Letters drilled but never answered right, told just before the end.
  unanswered(letter, misses, putAside) {
    this.leftOver.push({ letter, misses, putAside });
  }

  runEnded(ended) {
    this.running = false;
    this.elements.progress.disabled = false;
    this.writing(this.store.endRun(ended, this.leftOver));
    this.leftOver = [];
  }

  writing(promise) {
    this.pending += 1;
    promise.finally(() => { this.pending -= 1; });
  }

  // A read-only view for the page's tools: whether the report is shown, the
  // writes still under way, and why the record is not kept.
  expose() {
    window.letrdrilProgress = Object.freeze({
      shown: () => this.shown,
      pending: () => this.pending,
      failure: () => this.store.failure,
    });
  }

  // After a run: the one line that says the record was not kept, and why.
  notKept() {
    return this.store.failure ? `The progress was not kept: ${this.store.failure}.` : '';
  }

  show() {
    if (this.running || this.showing) return this.showing;
    this.showing = (async () => {
      let history = [];
      try {
        history = await this.store.history();
      } catch (error) {
        this.say(`The progress cannot be read: ${reasonOf(error)}.`);
      }
      if (!this.module._letrdril_report_show) return;  // the module is not up yet
      if (!this.report) this.report = reportOf(this.module);
      if (this.running) return;
      this.cover(this.report.show(history));
      this.shown = true;
      this.elements.progress.setAttribute('aria-pressed', 'true');
      this.elements.csv.hidden = false;
      this.changed();
      // The report's keys (arrows, Enter, Esc) go to the screen.
      this.focusScreen();
    })().finally(() => { this.showing = null; });
    return this.showing;
  }

  // The report's cells over the drill's screen.
  cover(cells) {
    const address = this.module._letrdril_web_cover_cells();
    this.module.HEAPU8.set(cells, address);
    this.module._letrdril_web_cover_show();
  }

  // A key from the drill module while the report is shown.
  key(name, code, modifiers) {
    const cells = this.report.key(name, code, modifiers);
    if (cells) {
      this.cover(cells);
      this.changed();
    } else {
      this.hide();
    }
  }

  hide() {
    if (!this.shown) return;
    this.module._letrdril_web_cover_hide();
    this.shown = false;
    this.elements.progress.setAttribute('aria-pressed', 'false');
    this.elements.forget.hidden = true;
    this.elements.csv.hidden = true;
    this.elements.table.replaceChildren();
    this.player = '';
  }

  // The report shows another page (a player picked from the list, or the list again).
  changed() {
    this.elements.table.replaceChildren(tableOf(this.report.table()));
    const player = this.report.player();
    this.player = player;
    this.elements.forget.hidden = player === '';
    this.elements.forget.textContent = player === '' ? 'Forget' : `Forget ${player}`;
  }

  // The CSV of the history shown, made when it is asked for (a long record
  // makes a long file) and saved through a link to it in the page.
  saveCsv() {
    if (!this.shown) return;
    if (this.csvUrl) URL.revokeObjectURL(this.csvUrl);
    this.csvUrl = URL.createObjectURL(new Blob([this.report.csv()], { type: 'text/csv;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = this.csvUrl;
    link.download = 'letrdril-progress.csv';
    link.click();
  }

  askForget() {
    if (!this.shown || this.player === '') return;
    const { dialog, question } = this.elements;
    question.textContent = `Forget every record of ${this.player}? This cannot be undone.`;
    dialog.returnValue = '';
    dialog.showModal();
  }

  async forget() {
    const player = this.player;
    try {
      await this.store.forget((run) => this.report.isPlayer(run));
      this.say(`The records of ${player} are forgotten.`);
    } catch (error) {
      this.say(`The records of ${player} were not deleted: ${reasonOf(error)}.`);
    }
    // The report again, without them.
    if (this.shown) {
      this.hide();
      await this.show();
    }
    this.focusScreen();
  }

  say(text) {
    this.elements.status.textContent = text;
  }

  focusScreen() {
    document.getElementById('keys').focus({ preventScroll: true });
  }
}
