/*
 * Forks a child that exits at once and reaps it, returning its now unused process id.
 */
#include "support/ended_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace sonorel_test {

pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace sonorel_test
