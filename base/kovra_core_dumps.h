// The window and kovra-cli hold FTP passwords and the service token in
// memory, in clear while they are used; a core dump would write them to disk
// for anyone who reads the dump later. Programs that hold passwords turn core
// dumps off for themselves.
#pragma once

namespace kovra {

// Turns core dumps off for this process and the programs it starts (the core
// size limit, soft and hard, becomes 0) and marks the process not dumpable,
// which also keeps other processes of the same user from reading its memory
// through ptrace. Call it first in main. Returns false when either step was
// refused; the process goes on either way.
bool DisableCoreDumps();

}  // namespace kovra
