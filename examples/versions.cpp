// Loads each deliverable from lib/ and prints its version record and, for the DLLs, its
// version resource. A deliverable whose instructions this processor lacks is still loaded
// (loading runs none of its code) and its record read.
#include <stdio.h>

#include <string>

#include "tov.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

std::string libraryPath(const char* stem) {
  char buf[4096];
#ifdef _WIN32
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string self(buf, n);
  return self.substr(0, self.find_last_of("\\/")) + "\\..\\lib\\" + stem + ".dll";
#else
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.find_last_of('/')) + "/../lib/lib" + stem + ".so";
#endif
}

#ifdef _WIN32
void printResource(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) {
    printf("  (no version resource)\n");
    return;
  }
  std::string info(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len)) {
    printf("  resource file version %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
           fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
  }
  for (const char* key : {"FileDescription", "FileVersion", "ProductVersion", "ProductName", "CompanyName", "Comments",
                          "OriginalFilename"}) {
    char* value = nullptr;
    const std::string q = std::string("\\StringFileInfo\\040904B0\\") + key;
    if (VerQueryValueA(info.data(), q.c_str(), reinterpret_cast<void**>(&value), &len) && value)
      printf("  %-16s %s\n", key, value);
  }
}
#endif

}  // namespace

int main() {
  int failures = 0;
  for (const char* stem : {"tovek2", "tovem3", "toven4", "toveq5", "tover6"}) {
    const std::string path = libraryPath(stem);
#ifdef _WIN32
    // The altered search path lets the deliverable find tovcore.dll in its own directory.
    HMODULE h = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Through void*: GetProcAddress's own function type matches no export's.
    void* found = h ? reinterpret_cast<void*>(GetProcAddress(h, "toveGetLibVersion")) : nullptr;
#else
    void* h = dlopen(path.c_str(), RTLD_NOW);
    void* found = h ? dlsym(h, "toveGetLibVersion") : nullptr;
#endif
    const auto getVersion = reinterpret_cast<decltype(&toveGetLibVersion)>(found);
    if (getVersion == nullptr) {
      printf("%s: cannot load %s\n", stem, path.c_str());
      ++failures;
      continue;
    }
    const LibVersionRecord* r = getVersion();
    printf("%s: %s, version %s, built %s (cpuCode \"%s\", %d.%d.%d, revision 0x%08x)\n", stem, r->nameText,
           r->versionText, r->dateText, r->cpuCode, r->versionMajor, r->versionMinor, r->versionUpdate, r->revision);
#ifdef _WIN32
    printResource(path);
#endif
  }
  return failures ? 1 : 0;
}
