// quillognt-peakrss COMMAND [ARGS...]: runs the command and prints
// "seconds=<wall> maxrss_kib=<peak resident memory>" on stderr.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillognt-peakrss COMMAND [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        // Reached only if execvp failed. _exit leaves the stdio buffers copied from the parent
        // unflushed, and 127 is the shell's status for a command not found.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps this child and fills in its resource usage in one call.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
        std::perror("quillognt-peakrss");
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "seconds=%.4f maxrss_kib=%ld\n", seconds, usage.ru_maxrss);
    // A command ended by a signal has no exit status and is reported as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
