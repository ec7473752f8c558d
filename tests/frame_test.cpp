// The frame of every deliverable: the loaded library is the one asked for, its version
// record and resource, the export table and its stubs, and the entry point.
#include <string.h>

#include <string>
#include <vector>

#include "harness/call_checked.h"
#include "harness/tov_test.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovtest {
namespace {

// One row of known version values, found by code. The revision is held twice, as a number for the
// record's field and as lower-case hex inside the version text, so both must change together.
struct ExpectedVersion {
  const char* code;
  int32_t major, minor, update;
  uint32_t revision;
  const char* name;
  const char* version;
  const char* date;
  const char* fileVersion;
};

const ExpectedVersion kExpected[] = {
    {"m3", 2021, 11, 0, 0xCD107B02, "tovE Tesk (m3)", "2021.11.0 (r0xcd107b02)", "Jan 30 2024", "2021,11,0,1"},
    {"k2", 2021, 12, 0, 0x9B172C15, "tovE SSE2 (k2)", "2021.12.0 (r0x9b172c15)", "Apr 25 2024", "2021,12,0,1"},
    {"n4", 2021, 11, 0, 0xCD107B02, "tovE SSE4.2 (n4)", "2021.11.0 (r0xcd107b02)", "Jan 30 2024", "2021,11,0,1"},
    {"q5", 2021, 12, 0, 0x9B172C15, "tovE AVX (q5)", "2021.12.0 (r0x9b172c15)", "Apr 25 2024", "2021,12,0,1"},
    {"r6", 2021, 12, 0, 0x9B172C15, "tovE AVX2 (r6)", "2021.12.0 (r0x9b172c15)", "Apr 25 2024", "2021,12,0,1"},
};

// Looks the row up by comparing the code strings, so the order of kExpected does not matter.
const ExpectedVersion& expectedFor(const Deliverable& d) {
  for (const auto& e : kExpected)
    if (strcmp(e.code, d.code) == 0) return e;
  // An unlisted code gets a record of zeros and null pointers. It is static so that the returned
  // reference outlives the call.
  static const ExpectedVersion kNone{};
  return kNone;
}

class Frame : public DeliverableTest {};

// First, so that every later result is known to come from the deliverable asked for.
TEST_P(Frame, LoadedLibraryIsTheOneAsked) {
  const LibVersionRecord* r = lib().getLibVersion();
  // Fatal on failure, because the lines below read through the pointer.
  ASSERT_NE(r, nullptr);
  // The code is compared byte by byte: two letters, then two zero bytes that fill the four-byte
  // field.
  EXPECT_EQ(r->cpuCode[0], deliverable().code[0]);
  EXPECT_EQ(r->cpuCode[1], deliverable().code[1]);
  EXPECT_EQ(r->cpuCode[2], 0);
  EXPECT_EQ(r->cpuCode[3], 0);
}

TEST_P(Frame, VersionRecordHoldsItsValues) {
  const ExpectedVersion& e = expectedFor(deliverable());
  const LibVersionRecord* r = lib().getLibVersion();
  EXPECT_EQ(r->versionMajor, e.major);
  EXPECT_EQ(r->versionMinor, e.minor);
  EXPECT_EQ(r->versionUpdate, e.update);
  EXPECT_EQ(r->revision, e.revision);
  EXPECT_STREQ(r->nameText, e.name);
  EXPECT_STREQ(r->versionText, e.version);
  EXPECT_STREQ(r->dateText, e.date);
  // Compares addresses, not contents, so a second record with equal values would fail.
  EXPECT_EQ(lib().getLibVersion(), r) << "the same record on every call";
  EXPECT_EQ(probeQuestions(), 0) << "the version query never asks the processor";
}

TEST_P(Frame, StubsKeepTheStdcallContract) {
  // Through the export, with a stack that is only 4-byte aligned as well: the callee pops
  // its arguments, keeps EBX, ESI, EDI and EBP, and leaves the FPU and SSE control as found.
  uint32_t args[14] = {};  // NULL pointers and zero counts: every export rejects them
  for (int misalign : {0, 4, 8, 12}) {
    for (int e = 0; e < kExportCount; ++e) {
      const CallCheck c = callChecked(exportAddress(lib(), e), args, kArgWords[e], misalign);
      EXPECT_EQ(c.espDelta, 0) << kExportNames[e] << " misalign " << misalign;
      EXPECT_EQ(c.clobbered, 0u) << kExportNames[e];
      EXPECT_EQ(c.fpuControlIn, c.fpuControlOut);
      EXPECT_EQ(c.mxcsrIn, c.mxcsrOut);
      if (e == exports::getLibVersion) {
        EXPECT_EQ(c.result, reinterpret_cast<uintptr_t>(lib().getLibVersion()));
      } else {
        EXPECT_LT(static_cast<int32_t>(c.result), 0) << kExportNames[e] << ": rejected, as its arguments are";
      }
    }
  }
}

#ifdef _WIN32
TEST_P(Frame, NameAndOrdinalReachTheSameStub) {
  const Library& l = *lib().library;
  const uint8_t* firstSlot = nullptr;
  for (int k = 1; k <= kExportCount; ++k) {
    const auto* byName = static_cast<const uint8_t*>(l.symbol(kExportNames[k - 1]));
    const auto* byOrdinal = static_cast<const uint8_t*>(l.ordinal(k));
    ASSERT_NE(byName, nullptr) << kExportNames[k - 1];
    EXPECT_EQ(byName, byOrdinal) << kExportNames[k - 1];
    // The stub is "jmp dword ptr [slot]": FF 25 and the slot's address; the slots lie in
    // ordinal order, 4 bytes apart, and point into the image.
    ASSERT_EQ(byName[0], 0xFF);
    ASSERT_EQ(byName[1], 0x25);
    const uint8_t* slot;
    memcpy(&slot, byName + 2, 4);
    if (k == 1) firstSlot = slot;
    EXPECT_EQ(slot, firstSlot + 4 * (k - 1));
    const uint8_t* target;
    memcpy(&target, slot, 4);
    EXPECT_GT(target, static_cast<const uint8_t*>(l.base()));
  }
  EXPECT_EQ(l.ordinal(kExportCount + 1), nullptr);
  EXPECT_EQ(l.ordinal(0), nullptr);
}

TEST_P(Frame, EntryPointReturnsTrueForEveryReason) {
  // The entry point is found through the mapped PE headers: e_lfanew leads to the NT headers,
  // whose AddressOfEntryPoint is an offset from the image base.
  const auto* base = static_cast<const uint8_t*>(lib().library->base());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
  const auto entry = reinterpret_cast<Entry>(const_cast<uint8_t*>(base) + nt->OptionalHeader.AddressOfEntryPoint);
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
    // A direct call, not the loader's, so the detach reasons do not unload the library. The handle
    // and reserved values are made up, and the result must not depend on them.
    EXPECT_EQ(entry(reinterpret_cast<HINSTANCE>(0x1234), reason, reinterpret_cast<LPVOID>(0x5678)), TRUE);
  }
  EXPECT_EQ(probeQuestions(), 0);
}

// Reads one string from the block for language 0409 and code page 04B0. The value found points
// into info, so a copy is returned; a failed lookup gives "<missing>", which callers can compare
// like any other text.
std::string queryString(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT len = 0;
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || value == nullptr)
    return "<missing>";
  return std::string(value);
}

TEST_P(Frame, VersionResourceMatchesTheRecord) {
  const ExpectedVersion& e = expectedFor(deliverable());
  const std::string path = lib().library->path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  // A size of zero means that no version resource could be read, and nothing below would have data
  // to work on.
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  // Two 16-bit halves: 2021 and 11 give 0x07E5000B.
  EXPECT_EQ(fixed->dwFileVersionMS, (static_cast<DWORD>(e.major) << 16) | static_cast<DWORD>(e.minor));
  // The low half is the fourth number of the file version, the final 1 in "2021,11,0,1".
  EXPECT_EQ(fixed->dwFileVersionLS, (static_cast<DWORD>(e.update) << 16) | 1u);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  // Two 16-bit words are read next, so at least 4 bytes must be there.
  ASSERT_GE(len, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  // 1200 is 0x04B0, the code page in the key that queryString builds.
  EXPECT_EQ(translation[1], 1200);

  const std::string file = std::string(deliverable().stem) + ".dll";
  EXPECT_EQ(queryString(info, "FileVersion"), e.fileVersion);
  EXPECT_EQ(queryString(info, "ProductVersion"), e.version);
  // The line above checks the file against the table; this one ties it to the record in the loaded
  // image.
  EXPECT_EQ(queryString(info, "ProductVersion"), lib().getLibVersion()->versionText);
  EXPECT_EQ(queryString(info, "FileDescription"), file + " is an tovE dynamic library");
  EXPECT_EQ(queryString(info, "InternalName"), file);
  EXPECT_EQ(queryString(info, "OriginalFilename"), file);
  // For these three only presence is required; their text is not fixed here.
  EXPECT_NE(queryString(info, "CompanyName"), "<missing>");
  EXPECT_NE(queryString(info, "ProductName"), "<missing>");
  EXPECT_NE(queryString(info, "Comments"), "<missing>");
}
#endif

TOV_INSTANTIATE(Frame);

}  // namespace
}  // namespace tovtest

namespace tovtest {
namespace {

class Internals : public DeliverableTest {};

// If the levels differed, tests that reach internal functions would exercise other code than the
// deliverable's own level.
TEST_P(Internals, TwinIsBuiltForTheSameLevel) {
  auto level = internal<int (*)()>("internalLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level(), deliverable().level);
}

TOV_INSTANTIATE(Internals);

}  // namespace
}  // namespace tovtest
