// Whether a console carries out the terminal sequences it was asked to take:
// some accept the virtual-terminal mode and then print the sequences as text.
#pragma once

#include <windows.h>

namespace loridex {

// True when the console screen buffer `out` moves its cursor for a cursor
// sequence. The probe moves the cursor to the start of its row, writes one
// sequence, reads the cursor back, then puts the cells it may have written
// and the cursor back as they were.
bool sequences_carried_out(HANDLE out);

}  // namespace loridex
