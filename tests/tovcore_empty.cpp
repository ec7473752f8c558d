// A core library that lacks tovCpuProbe: no deliverable may load against it.
extern "C" __attribute__((visibility("default"))) int tovcoreSomethingElse() { return 0; }
