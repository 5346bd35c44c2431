#pragma once
#include "platform/TTimer.h"

// One-shot timer that redraws the incoming line of trace point Index in the
// point's own colour once the header time has passed.
class TTraceHeaderTimer : public TTimer {
public:
    TTraceHeaderTimer(QObject* owner, int32_t index) : TTimer(owner), Index(index) {}
    int32_t Index;
};
