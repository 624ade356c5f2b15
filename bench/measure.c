/* measure [-n COUNT] IN OUT CMD [ARG...]
 * Runs CMD COUNT times (default 1), each with stdin from IN and stdout to
 * OUT (truncated), and prints on stderr the total wall seconds and the
 * largest peak RSS of a run in KiB, from the child's own rusage: stdout
 * may be the stream being measured. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    long count = 1;
    if (argc > 2 && strcmp(argv[1], "-n") == 0) {
        count = atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: measure [-n COUNT] IN OUT CMD [ARG...]\n");
        return 2;
    }
    long peak = 0;
    double start = now();
    for (long i = 0; i < count; i++) {
        pid_t pid = fork();
        if (pid < 0) {
            perror("fork");
            return 1;
        }
        if (pid == 0) {
            int in = open(argv[1], O_RDONLY);
            int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
                _exit(126);
            execvp(argv[3], argv + 3);
            _exit(127);
        }
        int status;
        struct rusage ru;
        if (wait4(pid, &status, 0, &ru) < 0) {
            perror("wait4");
            return 1;
        }
        if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
            fprintf(stderr, "measure: could not run %s\n", argv[3]);
            return 1;
        }
        if (ru.ru_maxrss > peak)
            peak = ru.ru_maxrss;
    }
    fprintf(stderr, "%.4f %ld\n", now() - start, peak);
    return 0;
}
