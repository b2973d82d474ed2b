// The loopback static host is cpp-httplib's server from Debian's shared library, built without
// the thread sanitizer: its threads hand requests over in code the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
