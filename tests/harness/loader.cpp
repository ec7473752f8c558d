/*
 * Wraps the platform's dynamic loader and builds library paths from the running executable's
 * location, so the current directory does not matter. A Library comes only from open(), which
 * fills in the handle that the lookups then use.
 */
#include "harness/loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace tovtest {

Library* Library::open(const std::string& path, std::string* error) {
#ifdef _WIN32
  HMODULE h = LoadLibraryA(path.c_str());
  if (h == nullptr) {
    if (error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
#else
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // this library's symbols from resolving references in libraries loaded later.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
#endif
  auto* lib = new Library;  // kept for the life of the test process
  lib->handle_ = reinterpret_cast<void*>(h);
  lib->path_ = path;
  return lib;
}

void* Library::symbol(const char* name) const {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

void* Library::ordinal(int ordinal) const {
#ifdef _WIN32
  // GetProcAddress takes an ordinal in place of the name pointer, with the number in the low word
  // and zeros above it.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
#else
  (void)ordinal;
  return nullptr;
#endif
}

const void* Library::base() const {
#ifdef _WIN32
  return handle_;
#else
  return nullptr;
#endif
}

std::string libraryDir() {
  std::string self;
#ifdef _WIN32
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  self.assign(buf, n);
  const auto slash = self.find_last_of("\\/");
  return self.substr(0, slash) + "\\..\\lib";
#else
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminating zero, so the string is built from the returned length.
  self.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
  const auto slash = self.find_last_of('/');
  return self.substr(0, slash) + "/../lib";
#endif
}

std::string libraryFile(const std::string& stem) {
#ifdef _WIN32
  return libraryDir() + "\\" + stem + ".dll";
#else
  return libraryDir() + "/lib" + stem + ".so";
#endif
}

}  // namespace tovtest
