// The loader seam: the same tests load a deliverable as a DLL under wine (LoadLibrary,
// GetProcAddress by name and by ordinal) or as an ELF shared object (dlopen).
#pragma once

#include <string>

namespace tovtest {

class Library {
 public:
  // Loads by full path; nullptr and a message on failure.
  static Library* open(const std::string& path, std::string* error);
  void* symbol(const char* name) const;
  void* ordinal(int ordinal) const;  // nullptr where ordinals do not exist (ELF)
  const void* base() const;          // the module's image base (DLLs), else nullptr
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// Directory of the deliverables and tovcore: lib/ beside the test's own directory.
std::string libraryDir();
std::string libraryFile(const std::string& stem);  // "tovek2" -> lib/tovek2.dll or lib/libtovek2.so

}  // namespace tovtest
