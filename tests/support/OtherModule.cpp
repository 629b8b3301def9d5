// A loadable library with an entry point of its own, but not the print module's.
extern "C" __attribute__((visibility("default"))) int penokaOtherModule() {
    return 1;
}
