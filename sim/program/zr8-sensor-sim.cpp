// zr8-sensor-sim: one virtual ZR sensor as its own process, its socket in the
// shared device folder. Starting it plugs a sensor in; ending it (Ctrl-C,
// SIGTERM, even SIGKILL) unplugs it.
#include "sim/TSimCommand.h"
#include "sim/TSimDeviceFolder.h"
#include "sim/TSimServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Usage() {
    std::printf("usage: zr8-sensor-sim [--preset NAME] [--fps N] [--seed N] [--list-presets]\n"
                "                      [--unpaced] [--folder DIR] [--name NAME] [--truth FILE]\n"
                "                      [--control PATH]\n"
                "A virtual ZR sensor on a socket in the shared device folder. Steering commands\n"
                "are read from standard input and from the --control socket, one per line:\n"
                "  auto | hold | leave | lower | fire | cant DEGREES | status\n"
                "  path T:X,Y [T:X,Y ...]   (seconds, target millimetres)\n"
                "  figure eight BASE RADIUS THICKNESS | figure frame BORDER THICKNESS\n"
                "--truth FILE writes the ground truth of every frame as JSON lines.\n");
}

// Lines arriving on one descriptor, answered on another.
struct TLineInput {
    // The console reads stdin and answers on stdout; a control client reads and answers on the
    // same socket.
    int in, out;
    std::string pending;
};

// Reads once from the descriptor, keeps any unfinished line in pending, and answers each complete
// line through ApplySimCommand. Returns false on end of input, a read error, a failed write or an
// overlong unfinished line; callers then stop watching the descriptor.
bool ReadLines(TLineInput& input, TSimDevice& device) {
    char buffer[4096];
    const ssize_t n = read(input.in, buffer, sizeof buffer);
    if (n <= 0) return false;
    input.pending.append(buffer, size_t(n));
    // Pending never holds a newline between calls, and one read adds at most 4096 bytes, so this
    // trips only when one unfinished line keeps growing.
    if (input.pending.size() > 65536) return false; // nobody types that much in one line
    size_t end;
    while ((end = input.pending.find('\n')) != std::string::npos) {
        const std::string line = input.pending.substr(0, end);
        input.pending.erase(0, end + 1);
        // Lines that are empty or hold only spaces, tabs or a CR from CRLF get no reply.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string reply = ApplySimCommand(device, line) + "\n";
        if (write(input.out, reply.data(), reply.size()) < 0) return false;
    }
    return true;
}

// Creates a listening stream socket at path, first removing whatever file is there. Returns -1 if
// the path is too long or any step fails.
int ListenControl(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The copy below includes the terminating NUL, so the path must be strictly shorter than
    // sun_path.
    if (path.size() >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string presetName = "zr19", folder, name, truthPath, controlPath;
    uint64_t seed = 1;
    int fps = 100;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option, or exits with status 2 when the option comes last.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zr8-sensor-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--preset")
            presetName = value();
        else if (a == "--fps")
            fps = std::atoi(value().c_str());
        else if (a == "--seed")
            seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--unpaced")
            paced = false;
        else if (a == "--folder")
            folder = value();
        else if (a == "--name")
            name = value();
        else if (a == "--truth")
            truthPath = value();
        else if (a == "--control")
            controlPath = value();
        else if (a == "--list-presets") {
            for (const TSimPreset& p : SimPresets())
                std::printf("%-10s HW %u FW %2u protocol %-2u  %s\n", p.Name.c_str(), p.HW, p.FW,
                            p.ProtocolMajor, p.Purpose.c_str());
            return 0;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "zr8-sensor-sim: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    const TSimPreset* preset = FindSimPreset(presetName);
    if (!preset) {
        std::fprintf(stderr, "zr8-sensor-sim: unknown preset %s (see --list-presets)\n",
                     presetName.c_str());
        return 2;
    }
    // atoi yields 0 for non-numeric text, so such input fails this range check too.
    if (fps < 10 || fps > 250) {
        std::fprintf(stderr, "zr8-sensor-sim: --fps must be 10..250\n");
        return 2;
    }
    std::string error;
    if (folder.empty()) folder = SimDeviceFolder(error);
    if (folder.empty()) {
        std::fprintf(stderr, "zr8-sensor-sim: %s\n", error.c_str());
        return 1;
    }
    // The trailing slash makes folder + name + ".sock" a path. With the default preset, this gives
    // zr8-sim-zr19.sock in the folder.
    if (folder.back() != '/') folder += '/';
    if (name.empty()) name = "zr8-sim-" + preset->Name;

    // Signals arrive as readable data, so the socket is removed on the way out.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocking comes before signalfd so that SIGINT and SIGTERM queue on the descriptor instead of
    // taking their default action.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    // Without this, a reader that hangs up would end the process on the next write; ignored, the
    // write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &mask, SFD_CLOEXEC);

    TSimDevice device(*preset, seed, fps);
    TSimServer server(device, folder + name + ".sock", paced);
    if (!server.Listen(error)) {
        std::fprintf(stderr, "zr8-sensor-sim: %s\n", error.c_str());
        return 1;
    }
    std::FILE* truth = nullptr;
    if (!truthPath.empty() && !(truth = std::fopen(truthPath.c_str(), "w"))) {
        std::fprintf(stderr, "zr8-sensor-sim: cannot write %s\n", truthPath.c_str());
        return 1;
    }
    if (truth)
        server.OnFrame = [truth](const TSimTruth& t) {
            std::fprintf(truth, "%s\n", t.ToJson().c_str());
            std::fflush(truth);
        };
    // Reading the siginfo drains the descriptor so it does not stay readable. The captured locals
    // outlive Run, which is where the handlers are called.
    server.AddInput(signals, [&] {
        signalfd_siginfo info;
        [[maybe_unused]] ssize_t n = read(signals, &info, sizeof info);
        server.Stop();
    });
    TLineInput console{0, 1, {}};
    // When stdin closes, only the console stops being watched, and the simulator keeps serving.
    server.AddInput(0, [&] {
        if (!ReadLines(console, device)) server.RemoveInput(0);
    });
    // Keyed by the accepted socket, each entry holds that client's unfinished line.
    std::map<int, TLineInput> clients;
    int control = -1;
    if (!controlPath.empty()) {
        control = ListenControl(controlPath);
        if (control < 0) {
            std::fprintf(stderr, "zr8-sensor-sim: cannot create %s\n", controlPath.c_str());
            return 1;
        }
        server.AddInput(control, [&] {
            const int fd = accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            clients[fd] = TLineInput{fd, fd, {}};
            // fd is captured by value, since each connection gets its own handler.
            server.AddInput(fd, [&, fd] {
                if (ReadLines(clients[fd], device)) return;
                // The input is removed before the descriptor is closed, so a number reused by a
                // later accept is not served by this handler.
                server.RemoveInput(fd);
                clients.erase(fd);
                close(fd);
            });
        });
    }
    std::fprintf(stderr, "zr8-sensor-sim: %s (HW %u, FW %u, protocol %u) on %s\n",
                 preset->Name.c_str(), preset->HW, preset->FW, preset->ProtocolMajor,
                 server.SocketPath().c_str());
    server.Run();
    // Run has returned, so the remaining client sockets and the control listener are closed here,
    // and the control socket file is removed.
    for (auto& [fd, c] : clients)
        close(fd);
    if (control >= 0) {
        close(control);
        unlink(controlPath.c_str());
    }
    if (truth) std::fclose(truth);
    return 0;
}
