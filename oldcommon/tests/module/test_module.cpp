// A module for the loading tests, built beside the library.
extern "C" int oldcommon_test_answer() { return 42; }
