/*
 * Starts helper programs with fork and execvp, optionally with their standard output piped back,
 * and follows each one by its pid until it is reaped. Running is the one place that polls waitpid:
 * once the child has ended it stores the exit status and sets fPid to -1, and Wait, Stop and Kill
 * all build on it. The child asks the kernel for SIGKILL when its parent dies. RunProgram is Start
 * followed by Wait.
 */
#include "TChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, int outFd, bool keepErrors,
                            pid_t parent) {
    // PR_SET_PDEATHSIG only guards from this call on; if the test died between fork and here, the
    // child now has another parent than the pid saved before fork, so it exits by itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the test died before the line above
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    // Without capture outFd is -1, and output goes to /dev/null like standard input.
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    if (!keepErrors) dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

} // namespace

bool TChildProcess::Start(const std::vector<std::string>& argv, bool captureOutput,
                          bool keepErrors) {
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy that dup2 puts on
    // standard output survives exec.
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t parent = getpid();
    fPid = fork();
    if (fPid == 0) ExecChild(argv, pipeFds[1], keepErrors, parent);
    // The parent drops its write end so that reads see end of file once the child's output closes.
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    if (fPid < 0) {
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        return false;
    }
    fOutput = pipeFds[0];
    fStatus = -1;
    return true;
}

bool TChildProcess::Running() {
    if (fPid <= 0) return false;
    int status = 0;
    if (waitpid(fPid, &status, WNOHANG) == 0) return true;
    // A child ended by a signal gives -1, the same value Wait returns on a time-out.
    fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fPid = -1;
    return false;
}

int TChildProcess::Wait(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fStatus;
}

void TChildProcess::Stop(int graceMs) {
    if (Running()) {
        kill(fPid, SIGTERM);
        // Wait may already have reaped the child during the grace period, which leaves fPid at -1.
        if (Wait(graceMs) == -1 && fPid > 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
            fPid = -1;
        }
    }
}

void TChildProcess::Kill() {
    if (!Running()) return;
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    fPid = -1;
}

void TChildProcess::CloseOutput() {
    if (fOutput >= 0) close(fOutput);
    fOutput = -1;
}

int RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    TChildProcess child;
    if (!child.Start(argv)) return -1;
    return child.Wait(timeoutMs);
}
