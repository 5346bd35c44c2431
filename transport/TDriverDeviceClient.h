#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The client side of one driver device (docs/driver-device.md): a control
// connection that only the main thread uses and a data connection that only the
// reader thread reads. Both sockets are non-blocking; every wait has a deadline.
class TDriverDeviceClient {
public:
    enum TResult { Done, Failed, NotSupported, Gone };

    TDriverDeviceClient() = default;
    ~TDriverDeviceClient();
    TDriverDeviceClient(const TDriverDeviceClient&) = delete;
    TDriverDeviceClient& operator=(const TDriverDeviceClient&) = delete;

    // Opens the control connection, then the data connection of its session.
    // Returns 0 or an errno value: EBUSY when another client holds the device.
    int Open(const std::string& Path);
    void Close();
    bool IsOpen() const { return fControl >= 0; }
    int DataFd() const { return fData; }

    // One control request and its reply. Out receives at most OutSize bytes;
    // Returned says how many came. A missing reply within ReplyTimeoutMs, a
    // hang-up or a reply that breaks the protocol is Gone: the connections are
    // closed and every later request is Gone at once.
    TResult Request(uint32_t Code, const void* In, size_t InSize, void* Out, uint32_t OutSize,
                    uint32_t& Returned);

    int ReplyTimeoutMs = 10000;

private:
    int fControl = -1;
    int fData = -1;
};

// Connects to a device socket without waiting (a listening server accepts at
// once); -1 with Error set otherwise (ECONNREFUSED: nobody listens there).
int ConnectDeviceSocket(const std::string& Path, int& Error);
// Connects, sends the hello of Role and waits up to TimeoutMs for its answer.
// Returns the socket, or -1 with Error (EBUSY for a busy answer, EPROTO for a bad
// one, ETIMEDOUT). Session: in for the data role, out for the control role.
int ConnectWithHello(const std::string& Path, uint8_t Role, uint32_t& Session, int TimeoutMs,
                     int& Error);
// Sends one whole message, waiting up to TimeoutMs for room; false on any failure.
bool SendMessage(int Fd, const void* Data, size_t Size, int TimeoutMs);
// Waits up to TimeoutMs for one message. Returns its size, or -1 on time-out
// (Error ETIMEDOUT) or failure, 0 never (a hang-up gives -1 with EPIPE). Truncated
// is set when the message was larger than Capacity.
long ReceiveMessage(int Fd, void* Buffer, size_t Capacity, int TimeoutMs, bool& Truncated,
                    int& Error);
