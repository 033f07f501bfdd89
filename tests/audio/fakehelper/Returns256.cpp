// A helper whose answer has only its second byte set.
extern "C" __attribute__((visibility("default"))) int GetMicArrayStatus(void) { return 256; }
