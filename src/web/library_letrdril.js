// Link-time JavaScript for the page's module: the stop report's resume
// address. WebAssembly code has no address in memory to report, so the
// report shows offset 0 (its form stays the same).
mergeInto(LibraryManager.library, {
  emscripten_return_address__deps: [],
  emscripten_return_address: function (level) {
    return 0;
  },
});
