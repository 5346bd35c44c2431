// The aim-point pipeline: what the window does with every point while aiming, the
// tone gate, the hand-over of a drag correction to the sensor, and replay.
#include "app/TForm1.h"
#include "platform/TTimer.h"
#include "sensor/TZRUsb.h"
#include "sound/TSoundFrequency.h"
#include "sound/TWaveOutDevice.h"
#include "targets/TBaseTarget.h"
#include "transport/TQueuedPoint_V1.h"
#include "transport/TTick.h"
#include "view/TSimpleTarget.h"

namespace {

constexpr TColor OnFigureColor = RGB(0, 255, 0);
constexpr TColor OffFigureColor = RGB(255, 0, 0);

// Turns (x, y) by the display rotation: -1 a quarter turn left, +1 right.
void Turn(int8_t rotation, double& x, double& y) {
    const double ox = x, oy = y;
    if (rotation < 0) {
        x = -oy;
        y = ox;
    } else if (rotation > 0) {
        x = oy;
        y = -ox;
    }
}

} // namespace

void TForm1::CreateSound() {
    wave = new TWaveOutDevice(this, 0);
    wave->SetBufferCount(2);
    wave->SetBufferSize(10240);
    wave->SetStereo(false);
    wave->SetSampleRate(kToneSampleRate);
    wave->SetBitsPerSample(8);
    snd = new TSoundFrequency(this);
    snd->SetWaveOutDevice(wave);
    snd->SetFrequency(0, float(fSoundFrequency));
    snd->SetVolume(0, 100);
    // Paused: silent until the first point off the figure. With no audio server the
    // program runs silently.
    wave->Open(true);
}

void TForm1::CreateReplayTimer() {
    fReplayTimer = new TTimer(this);
    fReplayTimer->SetEnabled(false);
    fReplayTimer->SetInterval(10);
    fReplayTimer->OnTimer = [this](TTimer*) { ReplayTimerTick(); };
    fTrace.clear();
    fReplay = false;
}

void TForm1::CreateSoundTimer() {
    fSoundTimer = new TTimer(this);
    fSoundTimer->SetEnabled(false);
    fSoundTimer->SetInterval(100);
    fSoundTimer->OnTimer = [this](TTimer*) { SoundTimerTick(); };
}

bool TForm1::ReplayTimerEnabled() const {
    return fReplayTimer->Enabled();
}

bool TForm1::SoundTimerEnabled() const {
    return fSoundTimer->Enabled();
}

void TForm1::ProceedAimingPoint(TQueuedPoint_V1& P) {
    if (!P.valid) {
        SoundOff();
        fBreak = true;
        fZrDev->ResetFilters();
        fST->Sprite().Hide();
        return;
    }
    if (fReplay) ClearTrace(); // a live point ends a replay and drops the recording
    if (fST->Dragging()) return;
    if (fST->Correction()) {
        ClearTrace();
        fAngleFilter->Reset();
        fBreak = true;
    }
    fSoundTimer->SetEnabled(false);
    // Tone and colour come from the unturned point.
    const bool onFigure = fST->Target()->Get_Result(P.xmm, P.ymm) > 0;
    if (onFigure)
        SoundOff();
    else
        SoundOn();
    fST->Sprite().Hide();
    const TColor c = onFigure ? OnFigureColor : OffFigureColor;
    Turn(fRotate, P.xmm, P.ymm);
    const TReplayPoint r{P.xmm, P.ymm, fBreak, P.dwTick};
    if (fST->Target()->IsInside(r.x, r.y)) {
        // Back after a long absence: a new attempt (unsigned: the tick wraps).
        if (uint32_t(P.dwTick - fLastValidPointTick) > fOutOfTargetTime) ClearTrace();
        fLastValidPointTick = P.dwTick;
        fAverageAngle = fAngleFilter->Filter(P.angle);
        fST->Sprite().Hide();
        AddTrace(r, c);
        fST->Sprite().Show(r.x, r.y);
        fBreak = false;
    } else {
        // The first point off the blank closes the segment at the blank's edge.
        if (!fBreak) AddTrace(r, c);
        fST->Sprite().Hide();
        fBreak = true;
    }
    if (OnPointShown) OnPointShown(P);
}

void TForm1::AddTrace(const TReplayPoint& r, TColor c) {
    fST->AddTracePoint(r.x, r.y, r.brk, c, true);
    RecordPoint(r);
}

void TForm1::RecordPoint(const TReplayPoint& r) {
    fTrace.push_back(r);
    if (fTrace.size() == 1) UpdateControls(); // "Повтор" has something to show now
}

void TForm1::ClearTrace() {
    const bool hadTrace = !fTrace.empty();
    fTrace.clear();
    fReplayTimer->SetEnabled(false);
    fST->Clear(true, true);
    fReplay = false;
    if (hadTrace) UpdateControls();
}

void TForm1::SoundOn() {
    wave->Resume();
    fSoundTimer->SetEnabled(true);
    if (!fToneOn) {
        fToneOn = true;
        if (OnToneSwitched) OnToneSwitched(true);
    }
}

void TForm1::SoundOff() {
    fSoundTimer->SetEnabled(false);
    wave->Pause();
    if (fToneOn) {
        fToneOn = false;
        if (OnToneSwitched) OnToneSwitched(false);
    }
}

void TForm1::SoundTimerTick() {
    SoundOff();
}

// The view reports the drag in what it shows, which is turned by the display
// rotation; the sensor's zero lives in the unturned frame, so the offset is turned
// back first (without it a drag on a turned display moved later points elsewhere).
void TForm1::OnTargetCorrection(double DX, double DY) {
    Turn(int8_t(-fRotate), DX, DY);
    fZrDev->DoCorrection(DX, DY, fAverageAngle);
}

void TForm1::StartReplay() {
    fReplay = true;
    fST->Clear(true, true);
    fReplayStartTicks = GetTickCount();
    fCurrentReplayIndex = 0;
    fReplayTimer->SetEnabled(true);
}

void TForm1::ReplayTimerTick() {
    const uint32_t elapsed = GetTickCount() - fReplayStartTicks;
    TBaseTarget* T = fST->Target();
    while (fCurrentReplayIndex < fTrace.size() &&
           uint32_t(fTrace[fCurrentReplayIndex].tick - fTrace[0].tick) <= elapsed) {
        const TReplayPoint& r = fTrace[fCurrentReplayIndex];
        const TColor c = T->GetAreaCode(r.x, r.y) == 0 ? OnFigureColor : OffFigureColor;
        if (T->IsInside(r.x, r.y)) {
            fST->Sprite().Hide();
            fST->AddTracePoint(r.x, r.y, r.brk, c, true);
            fST->Sprite().Show(r.x, r.y);
        } else {
            if (!r.brk) fST->AddTracePoint(r.x, r.y, false, c, true);
            fST->Sprite().Hide();
        }
        ++fCurrentReplayIndex;
    }
    if (fCurrentReplayIndex >= fTrace.size()) fReplayTimer->SetEnabled(false);
}
