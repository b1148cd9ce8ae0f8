// Linked into the test programs, the fuzz targets and the sanitizer build of the game: libraries
// opened at run time stay loaded to the end of the process.
//
// SDL and Mesa unload their libraries when they shut down. What those libraries still pointed
// at then looks to LeakSanitizer like memory leaked by a module it can no longer name, so no
// suppression could list it by library, and the reports would bury our own leaks. Kept loaded,
// that memory stays reachable through the libraries' own data and only true leaks are left.
// Nothing in the game or its tests relies on a library going away; opening one again hands back
// the same one, as it would while any other user held it.
extern "C" int dlclose(void*) { return 0; }
