// Mesa's llvmpipe (swrast_dri.so) synchronises its rasteriser threads with futexes the thread
// sanitizer cannot see, and is not instrumented: reports from inside it are not ours.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\n"; }
