#pragma once
// Child processes for the benchmarks that compare the app with ffmpeg's players: started with
// posix_spawn, their output into a file or a pipe, stopped by their pid (SIGTERM, then SIGKILL).

#include <string>
#include <sys/types.h>
#include <vector>

namespace benchchild {

struct Child {
    pid_t pid = -1;
    int stdinFd = -1;  // with pipeStdin
    int stdoutFd = -1; // with pipeStdout
};

struct SpawnOptions {
    std::vector<std::string> env; // NAME=value added to (or replacing in) this process's environment
    bool pipeStdin = false;
    bool pipeStdout = false;
    std::string stdoutFile; // else /dev/null (unless piped)
    std::string stderrFile; // else /dev/null
};

// The program is looked up in PATH when it has no slash. pid -1 when it could not be started.
Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
// SIGTERM, up to `graceMs` for it to end, then SIGKILL; closes the pipes. The exit status, or -1.
int stop(Child& child, int graceMs = 2000);
// Waits up to `ms` for the child to end by itself; its exit status, or -1 while it still runs.
int waitFor(Child& child, int ms);

// The full path of `program` in PATH, or empty.
std::string findProgram(const std::string& program);
// The whole file, or empty.
std::string readFile(const std::string& path);

} // namespace benchchild
