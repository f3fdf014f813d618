// The teacher's page's own script, and all it does: while a class's page
// is open, its table is fetched again every 15 seconds, so the teacher
// watches the class drill. The page works the same without it.
const kRefreshMs = 15000;
const view = document.getElementById('class-view');
if (view) {
  setInterval(async () => {
    // Not while the teacher is working in the table (a focused link keeps its place).
    if (document.hidden || view.contains(document.activeElement)) return;
    try {
      const response = await fetch(location.href, { credentials: 'same-origin', cache: 'no-store' });
      if (!response.ok) return;
      const fresh = new DOMParser().parseFromString(await response.text(), 'text/html');
      const next = fresh.getElementById('class-view');
      if (next) view.replaceChildren(...next.childNodes);
    } catch {
      // Offline for a moment: the next turn tries again.
    }
  }, kRefreshMs);
}
