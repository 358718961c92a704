/*
 * Sorts the standard descriptors with isatty() and fstat(), two separate tests, so /dev/null is
 * neither terminal nor redirected.
 */
#include "platform/process_facts.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

ProcessFacts readProcessFacts() {
    return {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, isRedirected(STDIN_FILENO),
            isRedirected(STDOUT_FILENO), isatty(STDERR_FILENO) == 1};
}

bool isRedirected(int fd) {
    struct stat status {};
    // A closed descriptor fails here and counts as not redirected.
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

}  // namespace vantorel
