// A tiny shared library loaded by tests: built once with the version note and
// once without it.
extern "C" __attribute__((visibility("default"))) int KVTestModuleMarker() { return 42; }
