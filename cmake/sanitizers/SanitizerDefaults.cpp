// Run-time options of the sanitizer build, linked into every executable of that tree: stop at the
// first report of either sanitizer, and the leak suppressions kept beside this file.

extern "C" {

const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1:strict_init_order=1"; }

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

const char* __lsan_default_options() { return "suppressions=" KYV_LSAN_SUPPRESSIONS; }
}
