#pragma once
#include "sim/TSimDevice.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Serves one simulated sensor on a Unix-domain socket as the driver-device
// protocol says: hello with roles, one control session at a time (a second is
// told busy), the session's data connection, any number of watchers; control
// requests answered in order; frames streamed as data records while started,
// paced in real time or as fast as the reader takes them. One thread runs Run;
// Stop and Post may be called from any thread.
class TSimServer {
public:
    TSimServer(TSimDevice& device, std::string socketPath, bool paced);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Creates the socket, replacing a stale file that nobody serves. False with
    // a message when the path is in use or cannot be bound.
    bool Listen(std::string& error);
    // Serves until Stop; then closes every connection and removes the socket.
    void Run();
    void Stop();
    // Runs a call on the serving thread (steering the sensor).
    void Post(std::function<void(TSimDevice&)> call);
    // Watches one more descriptor on the serving thread (stdin, control sockets).
    void AddInput(int fd, std::function<void()> onReadable);
    void RemoveInput(int fd);

    const std::string& SocketPath() const { return fPath; }
    uint64_t DroppedFrames() const { return fDropped; }

    // Called on the serving thread for every frame sent.
    std::function<void(const TSimTruth&)> OnFrame;

    static constexpr size_t MaxDataMessage = 10240;

private:
    struct TConnection {
        int fd = -1;
        int role = 0; // 0 waiting for hello, 1 control, 2 data, 3 watch
    };

    void Accept();
    void Serve(size_t i);
    void Hello(TConnection& c, const uint8_t* m, ssize_t n);
    void ControlRequest(TConnection& c, const uint8_t* m, ssize_t n);
    void Close(TConnection& c);
    void EndSession();
    void ProduceFrame();
    void Flush();
    bool Streaming() const;
    void RunPosted();

    TSimDevice& fDevice;
    std::string fPath;
    bool fPaced;
    int fListen = -1;
    int fWake = -1;
    std::atomic<bool> fStopRequested{false};
    std::vector<TConnection> fConnections;
    int fControl = -1; // fd of the session's control connection
    int fData = -1;
    uint32_t fSession = 0;
    uint32_t fNextSession;
    std::deque<std::vector<uint8_t>> fQueue;
    uint64_t fDropped = 0;
    std::vector<uint8_t> fBuffer;
    struct TInput {
        int fd;
        std::function<void()> onReadable;
    };
    std::vector<TInput> fInputs;
    std::mutex fPostedLock;
    std::vector<std::function<void(TSimDevice&)>> fPosted;
};
