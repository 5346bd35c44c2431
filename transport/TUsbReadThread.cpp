/*
 * Reads whole messages from a device's data connection on its own thread and hands each one to
 * TUsbDevice::ProcessReadBuffer on the main thread. It either waits for the call or queues it with
 * a copy. The thread owns a duplicate of the data descriptor and a stop eventfd, and queues
 * ReaderHungUp when the peer or the descriptor ends the loop.
 */
#include "transport/TUsbReadThread.h"

#include "transport/TDriverDeviceProtocol.h"
#include "transport/TUsbDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

TUsbReadThread::TUsbReadThread(TUsbDevice& Device, int DataFd, uint32_t SingleBufferSize,
                               TMainThreadDispatcher& Dispatcher)
    : CThread(Dispatcher), fDevice(Device), fBufferSize(SingleBufferSize) {
    // Duplicated so that closing the device's own descriptor does not close this one. A negative
    // DataFd leaves fFd at -1, and Execute then ends at once as a hang-up.
    fFd = DataFd >= 0 ? fcntl(DataFd, F_DUPFD_CLOEXEC, 0) : -1;
    hStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TUsbReadThread::~TUsbReadThread() {
    Stop();
    Wait();
    if (fFd >= 0) close(fFd);
    if (hStop >= 0) close(hStop);
}

void TUsbReadThread::Stop() {
    CThread::Stop();
    if (hStop >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(hStop, &one, sizeof one);
    }
}

int TUsbReadThread::Execute() {
    fBuffer = std::make_unique<uint8_t[]>(fBufferSize);
    // A missing descriptor counts as a hang-up, so ReaderHungUp is still queued.
    bool hungUp = fFd < 0 || hStop < 0;
    while (!Stopped() && !hungUp) {
        WaitWhileSuspended();
        if (Stopped()) break;
        pollfd fds[2] = {{fFd, POLLIN, 0}, {hStop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fLastError = errno;
            break;
        }
        // A stop takes priority over pending data.
        if (Stopped() || fds[1].revents) break;
        iovec io{fBuffer.get(), fBufferSize};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        // Non-blocking, so a wake with nothing to read returns EAGAIN and goes back to poll.
        ssize_t n = recvmsg(fFd, &msg, MSG_DONTWAIT);
        if (n > 0) {
            fLastError = 0;
            // A message longer than a read buffer breaks the contract: dropped whole.
            if (!(msg.msg_flags & MSG_TRUNC)) HandOver(uint32_t(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // A zero-length read is the peer closing, which is stored as EPIPE.
            fLastError = n == 0 ? EPIPE : errno;
            hungUp = true;
        }
    }
    fBuffer.reset();
    // Only a hang-up is reported, not a Stop. The call captures the device, not the thread, which
    // may already be freed when it runs.
    if (hungUp) CallQueued([&device = fDevice] { device.ReaderHungUp(); });
    return 0;
}

void TUsbReadThread::HandOver(uint32_t wasRead) {
    if (fDevice.SynchronizeThread()) {
        // Waits for the main thread, so fBuffer is copied before the next recvmsg overwrites it.
        CallSynchronized([this, wasRead] {
            auto copy = std::make_unique<uint8_t[]>(wasRead);
            std::memcpy(copy.get(), fBuffer.get(), wasRead);
            fDevice.ProcessReadBuffer(std::move(copy), wasRead);
            return 0;
        });
    } else {
        auto copy = std::make_unique<uint8_t[]>(wasRead);
        std::memcpy(copy.get(), fBuffer.get(), wasRead);
        // The buffer is copied on this thread because fBuffer is reused. It is wrapped in a
        // shared_ptr so the queued call stays copyable.
        auto shared = std::make_shared<std::unique_ptr<uint8_t[]>>(std::move(copy));
        CallQueued([&device = fDevice, shared, wasRead] {
            device.ProcessReadBuffer(std::move(*shared), wasRead);
        });
    }
}
