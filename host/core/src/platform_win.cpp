// Module loading on Windows: LoadLibrary, PE export directory, BITMAP
// resources. The modules' sound calls (winmm!PlaySoundA) are redirected to the
// host's recorder by rewriting that entry of the module's import address table
// right after loading, so the host logs them exactly as it does elsewhere and
// nothing is played.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "panelhost/host.h"
#include "platform.h"

namespace panelhost::platform {
namespace {

// Stands in for winmm's PlaySoundA, so the calling convention and parameters must match it
// exactly: modules call it through their import table as if it were the real one. With no active
// host the call is dropped, and the module is told TRUE either way.
BOOL WINAPI record_play_sound(LPCSTR sound, HMODULE, DWORD flags) {
  if (Host* host = Host::active()) {
    host->play_sound(sound, flags);
  }
  return TRUE;
}

std::string system_message(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // odd cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
  // placeholders such as %1.
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n != 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) {
    LocalFree(text);
  }
  // System messages end in a period and a line break; trimming them lets the text sit inside a
  // longer message. On an English system code 2 gives "error 2: The system cannot find the file
  // specified".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

// An HMODULE is the address the image is mapped at, so the headers are read straight from memory
// and each offset is added to that base. Gives null when either signature is wrong.
const IMAGE_NT_HEADERS* nt_headers(HMODULE module) {
  auto* base = reinterpret_cast<const std::uint8_t*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
    return nullptr;
  }
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

const IMAGE_DATA_DIRECTORY* data_directory(HMODULE module, int index) {
  const IMAGE_NT_HEADERS* nt = nt_headers(module);
  // An image may declare fewer directories than the array has room for; entries past
  // NumberOfRvaAndSizes are not valid. An empty entry also gives null, so callers test only the
  // pointer.
  if (nt == nullptr || nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(index)) {
    return nullptr;
  }
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[index];
  return dir->VirtualAddress != 0 && dir->Size != 0 ? dir : nullptr;
}

// Points every import of winmm!PlaySoundA in `module` at the recorder.
void redirect_play_sound(HMODULE module) {
  const IMAGE_DATA_DIRECTORY* dir = data_directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (dir == nullptr) {
    return;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(module);
  FARPROC real = nullptr;
  // GetModuleHandleA neither loads winmm nor adds a reference. When it is not loaded, `real` stays
  // null and only the name test below can match.
  if (HMODULE winmm = GetModuleHandleA("winmm.dll")) {
    real = GetProcAddress(winmm, "PlaySoundA");
  }
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir->VirtualAddress);
       desc->Name != 0; ++desc) {
    if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), "winmm.dll") != 0) {
      continue;
    }
    // The two tables run in parallel: the loader has overwritten FirstThunk with addresses, while
    // OriginalFirstThunk still holds the names. Entry i of one describes entry i of the other.
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    auto* names = desc->OriginalFirstThunk != 0
                      ? reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk)
                      : nullptr;
    for (std::size_t i = 0; iat[i].u1.Function != 0; ++i) {
      bool match = real != nullptr && iat[i].u1.Function == reinterpret_cast<ULONG_PTR>(real);
      // An import by ordinal has no name to read, so it can match only by address; the name test
      // covers an address that differs from `real`.
      if (!match && names != nullptr && !IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
        auto* by_name =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
        match = std::strcmp(reinterpret_cast<const char*>(by_name->Name), "PlaySoundA") == 0;
      }
      if (!match) {
        continue;
      }
      DWORD old = 0;
      // The import table may be read-only after loading. The old protection is put back
      // afterwards, and that second call reuses `old` because VirtualProtect fails without a place
      // to store the previous value.
      if (VirtualProtect(&iat[i].u1.Function, sizeof(iat[i].u1.Function), PAGE_READWRITE, &old)) {
        iat[i].u1.Function = reinterpret_cast<ULONG_PTR>(&record_play_sound);
        VirtualProtect(&iat[i].u1.Function, sizeof(iat[i].u1.Function), old, &old);
      }
    }
  }
}

}  // namespace

namespace {

// A module's bytes in a temporary file of the process's own, loaded from
// there and deleted when the library goes: the module file itself can be
// rebuilt at any time without touching the loaded code. The same path with the
// same bytes opens the same copy again (one library, one set of static data).
struct PrivateCopy {
  std::wstring source;  // the module file, absolute
  std::string bytes;
  // Only compared, never dereferenced: callers with different scopes get separate copies of the
  // same bytes, until keep_loaded is set.
  const void* scope = nullptr;
  std::wstring file;  // the copy
  HMODULE handle = nullptr;
  // Successful opens not yet closed; the copy is deleted when this reaches 0.
  int opens = 0;
};

// An SRW lock is not recursive: a function holding CopiesLock must not call another one that takes
// it, or the thread deadlocks.
SRWLOCK copies_lock = SRWLOCK_INIT;
struct CopiesLock {
  CopiesLock() { AcquireSRWLockExclusive(&copies_lock); }
  ~CopiesLock() { ReleaseSRWLockExclusive(&copies_lock); }
  CopiesLock(const CopiesLock&) = delete;
  CopiesLock& operator=(const CopiesLock&) = delete;
};
// Built on first use; callers hold CopiesLock while they use the list.
std::vector<PrivateCopy>& copies() {
  static std::vector<PrivateCopy> list;
  return list;
}
bool keep_loaded = false;  // keep_libraries_loaded(): under copies_lock

bool write_copy(const std::wstring& file, std::string_view bytes) {
  // CREATE_NEW fails if the name exists, so a file that is already there is never overwritten.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5. A write of 0 bytes counts as failure, which keeps the loop from
    // spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    ok = WriteFile(h, bytes.data(), chunk, &written, nullptr) != 0 && written > 0;
    bytes.remove_prefix(written);
  }
  CloseHandle(h);
  return ok;
}

}  // namespace

void* open_library(const std::filesystem::path& path, std::string_view bytes, const void* scope,
                   std::string& error) {
  const std::wstring source = std::filesystem::absolute(path).lexically_normal().wstring();
  // Held across the search, the load and the push_back, so two threads opening the same module
  // cannot both miss the list and make two copies.
  CopiesLock lock;
  auto& list = copies();
  for (auto& c : list) {
    if (c.source != source || (c.scope != scope && !keep_loaded) || c.bytes != bytes) continue;
    // Loading the same file again returns the module already mapped and raises the system's own
    // count; `opens` rises with it, so each open needs its own close_library. A failed load leaves
    // the record unchanged.
    HMODULE module = LoadLibraryW(c.file.c_str());
    if (module == nullptr) {
      error = system_message(GetLastError());
      return nullptr;
    }
    ++c.opens;
    return module;
  }
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  // Process id and counter keep names apart between processes and between loads: the third copy of
  // gauge.dll in process 4120 is panelhost-4120-3-gauge.dll. Ending with the original name keeps
  // its extension.
  const std::wstring file = (std::filesystem::temp_directory_path(ec) /
                             (L"panelhost-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + L"-" + path.filename().wstring()))
                                .wstring();
  if (ec || !write_copy(file, bytes)) {
    error = "cannot make a private copy: " + system_message(GetLastError());
    DeleteFileW(file.c_str());
    return nullptr;
  }
  HMODULE module = LoadLibraryW(file.c_str());
  if (module == nullptr) {
    error = system_message(GetLastError());
    DeleteFileW(file.c_str());
    return nullptr;
  }
  // Needed once per copy: a later open of the same copy gets this module with its table already
  // rewritten.
  redirect_play_sound(module);
  list.push_back({source, std::string(bytes), scope, file, module, 1});
  return module;
}

// Affects the whole process and is never switched back. From here on close_library does nothing,
// and open_library ignores the scope when it looks for a matching copy.
void keep_libraries_loaded() {
  CopiesLock lock;
  keep_loaded = true;
}

void* find_symbol(void* library, const char* name) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  void* result = nullptr;
  // The bits are copied because a function pointer and an object pointer are different kinds of
  // type; this holds only while both have the same size. A missing symbol gives null.
  static_assert(sizeof(address) == sizeof(result));
  std::memcpy(&result, &address, sizeof(result));
  return result;
}

void close_library(void* library) {
  CopiesLock lock;
  auto& list = copies();
  if (keep_loaded) return;  // never unmapped; its copy is loaded again
  // Must come before DeleteFileW: Windows does not delete a file that is still mapped as a running
  // image.
  FreeLibrary(static_cast<HMODULE>(library));
  for (auto it = list.begin(); it != list.end(); ++it) {
    // The handle is compared first, so only the matching record is counted down. After two opens,
    // the first close leaves 1 and keeps the file; the second reaches 0 and removes file and
    // record.
    if (it->handle != library || --it->opens > 0) continue;
    DeleteFileW(it->file.c_str());
    list.erase(it);
    return;
  }
}

// Reads the name the linker stored in the export directory, so the result does not depend on the
// temporary file's name. Empty when the module exports nothing or has no name there.
std::string module_name(void* library) {
  auto module = static_cast<HMODULE>(library);
  const IMAGE_DATA_DIRECTORY* dir = data_directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (dir == nullptr) {
    return {};
  }
  auto* base = reinterpret_cast<const std::uint8_t*>(module);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir->VirtualAddress);
  if (exports->Name == 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(base + exports->Name));
}

std::span<const std::uint8_t> find_bitmap(void* library, std::uint32_t id) {
  auto module = static_cast<HMODULE>(library);
  // Integer resource ids have 16 bits, and MAKEINTRESOURCEA drops the rest: without this check
  // 0x10001 would find bitmap 1.
  if (id == 0 || id > 0xFFFF) {
    return {};
  }
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
  if (info == nullptr) {
    return {};
  }
  HGLOBAL loaded = LoadResource(module, info);
  DWORD size = SizeofResource(module, info);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) {
    return {};
  }
  // Points into the mapped module without copying, so the span must not be used after the library
  // is unloaded.
  return {static_cast<const std::uint8_t*>(bytes), size};
}

std::filesystem::path program_dir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      return std::filesystem::current_path();
    }
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // 520, 1040) until the path fits with room to spare.
    if (n < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace panelhost::platform
