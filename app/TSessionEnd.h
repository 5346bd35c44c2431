#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// Ends the program the way "Выход" does when the session ends without a close: the
// session manager's commit and quit requests and SIGTERM, SIGINT and SIGHUP all run
// Close once, on the main thread. The signal handlers only write the signal's number
// into a pipe that a socket notifier reads; they stay installed until the instance goes,
// so a later signal is absorbed instead of killing a program already closing (the
// program gives it to the application object, which goes last). One instance at a
// time; needs the application object.
class TSessionEnd : public QObject {
    Q_OBJECT
public:
    explicit TSessionEnd(std::function<void()> close, QObject* parent = nullptr);
    ~TSessionEnd() override;
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

    // False when the pipe or the handlers could not be set up (the program then ends
    // on a signal as before); the session manager's requests are routed anyway.
    bool SignalsRouted() const { return fNotifier != nullptr; }
    // Whether Close has run.
    bool Ended() const { return fEnded; }
    // The last signal that arrived (0 for none).
    int LastSignal() const { return fLastSignal; }

    // Runs Close unless it has run already.
    void End();

private:
    void ReadSignals();

    std::function<void()> fClose;
    QSocketNotifier* fNotifier = nullptr;
    bool fEnded = false;
    int fLastSignal = 0;
};
