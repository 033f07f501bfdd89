// A helper that lacks the export.
extern "C" __attribute__((visibility("default"))) int SomethingElse(void) { return 1; }
