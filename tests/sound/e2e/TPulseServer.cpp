/*
 * Creates a private runtime directory, points XDG_RUNTIME_DIR and PULSE_SERVER at the socket
 * inside it, and runs pulseaudio in the foreground as a child process. Start then retries pactl
 * set-default-sink until the server answers; this also makes ci_sink the default output. Failures
 * are returned as messages. Stop ends the server and removes the directory.
 */
#include "TPulseServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

std::string TPulseServer::Start() {
    char dir[] = "/tmp/zr8-pulse-XXXXXX"; // mkdtemp creates it with mode 700
    if (!mkdtemp(dir)) return "cannot create a runtime directory";
    fRuntimeDir = dir;
    fAddress = "unix:" + fRuntimeDir + "/pulse/native";
    setenv("XDG_RUNTIME_DIR", fRuntimeDir.c_str(), 1);
    setenv("PULSE_SERVER", fAddress.c_str(), 1);
    // -n skips the default start-up script, so only the listed modules load.
    const bool started = fServer.Start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                        "--disallow-exit", "--disable-shm=true",
                                        "--use-pid-file=no", "--load=module-native-protocol-unix",
                                        "--load=module-null-sink sink_name=ci_sink rate=44100 "
                                        "channels=1",
                                        "--load=module-always-sink"});
    if (!started) return "cannot start pulseaudio";
    // Generous: the machine may be busy with other tests.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        // Stops waiting as soon as the server has exited instead of polling a dead socket.
        if (!fServer.Running()) return "pulseaudio ended at start-up";
        // Each pactl attempt is capped at 10 s, so a hung call cannot outlast the overall 30 s by
        // much.
        if (RunProgram({"pactl", "set-default-sink", "ci_sink"}, 10000) == 0) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "pulseaudio did not answer within 30 s";
}

void TPulseServer::Stop() {
    fServer.Stop();
    if (!fRuntimeDir.empty()) {
        // The error_code overload does not throw; a failed removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(fRuntimeDir, ignored);
        fRuntimeDir.clear();
    }
}
