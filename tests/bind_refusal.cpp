// With a core library that has no tovCpuProbe first in the search path, loading any
// deliverable must fail: the import is bound at load, never left to fail at the first call.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>

int main(int argc, char** argv) {
  int passed = 0, failed = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = std::string(argv[1]) + "/libtove" + argv[i] + ".so";
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const char* err = h ? "" : dlerror();
    if (h == nullptr && strstr(err, "tovCpuProbe") != nullptr) {
      ++passed;
    } else {
      printf("%s: %s\n", path.c_str(), h ? "loaded although tovCpuProbe cannot be bound" : err);
      ++failed;
    }
  }
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
