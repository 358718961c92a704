#include "platform/process_facts.hpp"

#include <unistd.h>

#include "host/stdin_keys.hpp"

namespace vantorel {

ProcessFacts readProcessFacts() {
    return {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, isRedirected(STDIN_FILENO),
            isRedirected(STDOUT_FILENO)};
}

}  // namespace vantorel
