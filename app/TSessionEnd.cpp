#include "app/TSessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe outlives every instance: a signal may arrive at any moment up to the exit.
int PipeFds[2] = {-1, -1};

extern "C" void OnEndSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request to end: losing this one changes nothing.
    [[maybe_unused]] const ssize_t n = write(PipeFds[1], &byte, 1);
    errno = saved;
}

bool RouteSignals() {
    if (PipeFds[0] < 0 && pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        PipeFds[0] = PipeFds[1] = -1;
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : EndSignals)
        if (sigaction(sig, &sa, nullptr) != 0) return false;
    return true;
}

} // namespace

TSessionEnd::TSessionEnd(std::function<void()> close, QObject* parent)
    : QObject(parent), fClose(std::move(close)) {
    if (RouteSignals()) {
        fNotifier = new QSocketNotifier(PipeFds[0], QSocketNotifier::Read, this);
        connect(fNotifier, &QSocketNotifier::activated, this, &TSessionEnd::ReadSignals);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Commit: the session is ending and asks the program to save its data.
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { End(); });
        // A quit that no window's close started (the session manager's own).
        connect(app, &QCoreApplication::aboutToQuit, this, &TSessionEnd::End);
    }
}

TSessionEnd::~TSessionEnd() {
    if (!fNotifier) return;
    // Signals end the program again as they would without it.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : EndSignals)
        sigaction(sig, &sa, nullptr);
}

void TSessionEnd::ReadSignals() {
    unsigned char buf[64];
    ssize_t n;
    while ((n = read(PipeFds[0], buf, sizeof buf)) > 0)
        fLastSignal = buf[n - 1];
    End();
}

void TSessionEnd::End() {
    if (fEnded) return;
    fEnded = true;
    if (fClose) fClose();
}
