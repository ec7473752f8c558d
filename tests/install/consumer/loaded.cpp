// Uses only the header and loads each installed deliverable at run time from the directory
// given as the first argument.
#include <stdio.h>
#include <string.h>

#include <string>

#include "tov.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int failures = 0;
  for (const char* code : {"k2", "m3", "n4", "q5", "r6"}) {
#ifdef _WIN32
    const std::string path = std::string(argv[1]) + "\\tove" + code + ".dll";
    HMODULE h = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Through void*: GetProcAddress's own function type matches no export's.
    void* found = h ? reinterpret_cast<void*>(GetProcAddress(h, "toveGetLibVersion")) : nullptr;
#else
    const std::string path = std::string(argv[1]) + "/libtove" + code + ".so";
    void* h = dlopen(path.c_str(), RTLD_NOW);
    void* found = h ? dlsym(h, "toveGetLibVersion") : nullptr;
#endif
    const auto getVersion = reinterpret_cast<decltype(&toveGetLibVersion)>(found);
    if (getVersion == nullptr || strcmp(getVersion()->cpuCode, code) != 0) {
      printf("%s: not loaded\n", path.c_str());
      ++failures;
      continue;
    }
    printf("%s: %s\n", path.c_str(), getVersion()->nameText);
  }
  return failures ? 1 : 0;
}
