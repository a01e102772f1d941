#pragma once

#include <sys/types.h>

namespace sonorel_test {

// A process id that belonged to a process which has ended, as a program that was killed leaves it
// in the names of its files.
pid_t EndedProcess();

} // namespace sonorel_test
