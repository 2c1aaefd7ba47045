// Which file a handle leads to, told apart by what the host can say of it: a
// handle the system made from a descriptor of another system (standard output
// that a POSIX shell opened for a program under a compatibility layer) may
// know its index but not its volume or its path.
#pragma once

#include <windows.h>

#include <string>

namespace loridex {

// Which file a handle leads to: its volume and its index on the volume.
struct FileIdentity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
  bool operator==(const FileIdentity&) const = default;
};

// The volume and index of the file `h` leads to, and its attributes when asked.
bool identity_of(HANDLE h, FileIdentity& identity, DWORD* attributes = nullptr);

// True when both handles lead to one file: by volume and index where both are
// known, else by the final path of both, else by index, times and size together.
bool same_file(HANDLE a, HANDLE b);

// True when the file `h` leads to is marked for deletion or has no name left.
bool file_gone(HANDLE h);

// The path the system gives for the file `h` leads to, links resolved; empty
// when it gives none.
std::wstring final_path(HANDLE h);

// True when the two paths name one directory entry, the letters compared
// without regard to case, as the system matches names.
bool same_entry_but_case(const std::wstring& a, const std::wstring& b);

}  // namespace loridex
