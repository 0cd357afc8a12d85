#include "Children.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace benchchild {

std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string full = dir + "/" + program;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    Child child;
    const std::string program = findProgram(argv.at(0));
    if (program.empty()) return child;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : options.env)
            if (extra.substr(0, extra.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (options.pipeStdin && pipe2(in, O_CLOEXEC) != 0) return child;
    if (options.pipeStdout && pipe2(out, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeStdin)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.pipeStdout)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(
            &actions, 1, options.stdoutFile.empty() ? "/dev/null" : options.stdoutFile.c_str(),
            O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2,
                                     options.stderrFile.empty() ? "/dev/null" : options.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (options.pipeStdin) close(in[0]);
    if (options.pipeStdout) close(out[1]);
    if (rc != 0) {
        if (options.pipeStdin) close(in[1]);
        if (options.pipeStdout) close(out[0]);
        return child;
    }
    child.pid = pid;
    child.stdinFd = options.pipeStdin ? in[1] : -1;
    child.stdoutFd = options.pipeStdout ? out[0] : -1;
    return child;
}

int waitFor(Child& child, int ms) {
    if (child.pid <= 0) return -1;
    for (int waited = 0;; waited += 5) {
        int status = 0;
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            child.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (r < 0 || waited >= ms) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int stop(Child& child, int graceMs) {
    if (child.stdinFd >= 0) close(child.stdinFd);
    child.stdinFd = -1;
    int status = -1;
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        status = waitFor(child, graceMs);
        if (child.pid > 0) {
            kill(child.pid, SIGKILL);
            status = waitFor(child, 5000);
        }
    }
    if (child.stdoutFd >= 0) close(child.stdoutFd);
    child.stdoutFd = -1;
    return status;
}

} // namespace benchchild
