#pragma once
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

// A main-thread timer with the properties the program's logic is written against:
// Interval (ms), Enabled, OnTimer(sender). Setting Interval while enabled restarts
// the count; an interval of 0 keeps the timer from firing.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    uint32_t Interval() const { return fInterval; }
    void SetInterval(uint32_t ms);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool enabled);

    std::function<void(TTimer* sender)> OnTimer;

private:
    void UpdateTimer();

    QTimer fTimer;
    uint32_t fInterval = 1000;
    bool fEnabled = true;
};
