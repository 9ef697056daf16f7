// Linked into every program of the FILES_SANITIZE build, so that a test, a program a test
// starts and a program run by hand all follow the same rules: leaks are reported, the first
// finding ends the process with a failure, and only the leak suppressions in lsan.supp apply.
// The environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still overrides each setting.

extern "C" {

const char* __asan_default_options() {
  return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __lsan_default_options() { return "suppressions=" FILES_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
