/* The compiler and linker launcher of scripts/build-cost --cold (CMake's
 * ZV_STEP_LOG): runs one build step and appends what it cost to the log.
 *
 *   build-step LOG -- COMMAND...
 *
 * A line per step, tab-separated: the step's output (the argument after -o),
 * the CPU seconds of the command and everything it waited for (user,
 * system), its peak memory in KB, its wall seconds, the machine's load when
 * it started and the instructions it retired ("-" unless
 * ZV_STEP_INSTRUCTIONS=1, which has perf count them). The CPU time does not
 * count the waits for a core, so it stretches far less than the wall time on
 * a loaded machine.
 *
 * It is C, not part of the Python script, because it runs once for each of
 * the build's thousand-odd steps: an interpreter's start-up there cost more
 * CPU than the links. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* The first field of /proc/loadavg, or "-". */
static void read_load(char* load, size_t size) {
    snprintf(load, size, "-");
    FILE* f = fopen("/proc/loadavg", "r");
    if (!f)
        return;
    char field[32];
    if (fscanf(f, "%31s", field) == 1)
        snprintf(load, size, "%s", field);
    fclose(f);
}

/* The instructions perf stat -x, wrote to path, or "-". */
static void read_instructions(const char* path, char* count, size_t size) {
    snprintf(count, size, "-");
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    char row[512];
    while (fgets(row, sizeof row, f)) {
        char* first = strchr(row, ',');
        if (!first)
            continue;
        char* second = strchr(first + 1, ',');
        if (!second || strncmp(second + 1, "instructions", 12) != 0)
            continue;
        *first = '\0';
        if (row[0] && strspn(row, "0123456789") == strlen(row))
            snprintf(count, size, "%llu", strtoull(row, NULL, 10));
    }
    fclose(f);
    unlink(path);
}

int main(int argc, char** argv) {
    if (argc < 4 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "build-step LOG -- COMMAND...\n");
        return 2;
    }
    const char* log = argv[1];
    char** command = argv + 3;
    int count = argc - 3;
    const char* output = "";
    for (int i = 0; i + 1 < count; ++i)
        if (strcmp(command[i], "-o") == 0)
            output = command[i + 1];

    char load[32];
    read_load(load, sizeof load);

    /* perf stat -x, -e instructions:u -o FILE -- COMMAND... */
    char counts[4096] = "";
    char** run = command;
    const char* want = getenv("ZV_STEP_INSTRUCTIONS");
    if (want && strcmp(want, "1") == 0) {
        snprintf(counts, sizeof counts, "%s.%ld.perf", log, (long)getpid());
        run = calloc((size_t)count + 9, sizeof *run);
        if (!run) {
            perror("build-step");
            return 1;
        }
        const char* perf[] = {"perf", "stat", "-x,", "-e", "instructions:u", "-o", counts, "--"};
        for (int i = 0; i < 8; ++i)
            run[i] = (char*)perf[i];
        memcpy(run + 8, command, (size_t)count * sizeof *run);
    }

    double began = now();
    pid_t pid = fork();
    if (pid < 0) {
        perror("build-step: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(run[0], run);
        fprintf(stderr, "build-step: %s: %s\n", run[0], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("build-step: wait");
            return 1;
        }
    }
    double wall = now() - began;

    char instructions[32] = "-";
    if (counts[0])
        read_instructions(counts, instructions, sizeof instructions);

    /* One write of a short line with O_APPEND: the parallel steps' lines do
     * not mix. */
    char line[8192];
    int length = snprintf(line, sizeof line, "%s\t%.3f\t%.3f\t%ld\t%.3f\t%s\t%s\n", output,
                          seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, wall, load,
                          instructions);
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0 && length > 0 && (size_t)length < sizeof line) {
        if (write(fd, line, (size_t)length) != length)
            perror("build-step: log");
    }
    if (fd >= 0)
        close(fd);

    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}
