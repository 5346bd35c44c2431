/*
 * Wraps a precise QTimer so that it runs only while enabled with a nonzero interval; every setter
 * goes through UpdateTimer.
 */
#include "platform/TTimer.h"

TTimer::TTimer(QObject* owner) : QObject(owner) {
    fTimer.setTimerType(Qt::PreciseTimer);
    connect(&fTimer, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer(this);
    });
    UpdateTimer();
}

void TTimer::SetInterval(uint32_t ms) {
    if (ms == fInterval) return;
    fInterval = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    fTimer.stop();
    if (fEnabled && fInterval > 0)
        fTimer.start(static_cast<int>(std::min<uint32_t>(fInterval, INT32_MAX)));
}
