#pragma once
// CPU time of this process and of the programs it ran (a peer such as the
// `ffmpeg` command, once waited for), in seconds, for figures measured beside
// each other in one benchmark run.
#include <ctime>
#include <sys/resource.h>

inline double benchProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU time of the calling thread alone.
inline double benchThreadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double benchChildrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// Runs a peer program (argv[0] looked up on the path, no shell) to its end:
// the CPU seconds it used, or -1 when it could not run or failed.
inline double benchRunPeerCpuSeconds(const char *const *argv)
{
    const double before = benchChildrenCpuSeconds();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return benchChildrenCpuSeconds() - before;
}
