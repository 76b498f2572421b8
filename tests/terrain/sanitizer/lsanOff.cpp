// Linked into test_terrain in the sanitizer build only: after some of the lit
// frame cases pass, LeakSanitizer's own tracer crashes at exit beside
// llvmpipe's threads, so this binary's cases run without the leak check.
extern "C" int __lsan_is_turned_off() { return 1; }
