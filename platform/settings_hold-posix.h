// The run's changes to the settings of its terminal on a POSIX host, kept
// where the signal handlers reach them: the settings each change found there,
// the settings it has in force, and whether it could apply them. A run in the
// background of its terminal changes nothing there, since the change would
// stop it (SIGTTOU); a run stopped and continued gets its settings back.
#pragma once

#include <termios.h>

namespace loridex::tty {

// The two changes of a run, the outer first: break checking off for the whole
// run, and a read of single bytes without echo inside it.
enum class Hold { break_checking = 0, raw_read = 1 };

// False while the process's group is in the background of fd's terminal,
// which is then its controlling terminal; a run may then not touch its settings.
bool in_foreground(int fd);

// Clears `cleared` of the local flags on fd's terminal for the hold (and, with
// byte_at_a_time, makes each read give any one byte), keeping what the hold
// found there; in the background it is only noted. False when not in force.
bool hold(Hold which, int fd, tcflag_t cleared, bool byte_at_a_time);

// Puts back what the hold found, if it applied anything, and ends it.
void release(Hold which);

// Applies every hold again, the outer first: after the run was continued.
// Async-signal-safe.
void apply_holds_again();

// Puts back what every applied hold found, the inner first; the holds stay.
// Async-signal-safe.
void put_found_back();

// Discards the input typed so far on fd's terminal; not in the background.
void discard_input(int fd);

}  // namespace loridex::tty
