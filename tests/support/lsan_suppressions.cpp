// libx265 3.5 keeps part of what x265_encoder_open allocates after
// x265_encoder_close: every encoder opened leaks 1168 bytes. The leak checker
// of sanitizer builds is told so. Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
