#include "sound/TWaveOutDevice.h"

#include "math/Round.h"
#include "sound/TPulseConnection.h"

#include <QMetaObject>
#include <algorithm>
#include <pulse/pulseaudio.h>

namespace {

// How much sound the server holds ahead. Long, so that a stalled machine never runs it
// dry: Pause and Resume do not wait for it, they rewrite it from just ahead of the play
// position.
constexpr int kQueueMs = 250;
// How far ahead of the play position a switch is written: the time for the write to
// reach the server, with room for the error of the interpolated play position.
constexpr int kSwitchAheadMs = 20;
constexpr int kFadeMs = 5;
// Spans of the stream kept behind the play position, for position look-ups, and the
// sound kept after it was queued, for rewrites: well over the queue's length.
constexpr int kHistoryMs = 1000;

uint32_t BytesFor(int ms, uint32_t rate, uint32_t blockAlign) {
    return static_cast<uint32_t>(uint64_t(rate) * uint32_t(ms) / 1000) * blockAlign;
}

} // namespace

TWaveOutDevice::TWaveOutDevice(QObject* owner, uint32_t index) : QObject(owner), fIndex(index) {
    ReadCapabilities();
}

TWaveOutDevice::~TWaveOutDevice() {
    Close();
}

void TWaveOutDevice::ReadCapabilities() {
    TPulseConnection pulse;
    if (!pulse.Connect()) return;
    const auto sinks = pulse.Sinks();
    const uint32_t at = fIndex == WAVE_MAPPER ? 0 : fIndex;
    if (at >= sinks.size()) return;
    fName = QString::fromStdString(sinks[at].description);
    fFormats = 0xFFFFF; // the server converts every standard format
    fChannels = sinks[at].channels;
    fSupport = WAVECAPS_VOLUME;
}

uint32_t TWaveOutDevice::BlockAlign() const {
    return (fStereo ? 2u : 1u) * fBitsPerSample / 8u;
}

uint32_t TWaveOutDevice::FadeFrames() const {
    return std::max<uint32_t>(1, uint32_t(fSampleRate) * kFadeMs / 1000);
}

bool TWaveOutDevice::Open(bool paused) {
    if (Opened()) return true;
    if (fFilling) {
        // A handler that closed the device cannot reopen it while its buffer is in use.
        fLastError = WAVERR_STILLPLAYING;
        return false;
    }
    if (!CheckSetup() || !CreateStream()) return false;
    fPaused = paused;
    fUp = !paused;
    fEnd = {paused ? 0 : int32_t(FadeFrames()), 0};
    fWritten = 0;
    fSpans.clear();
    AllocateBuffers();
    fPlaying = true;
    for (size_t i = 0; i < wh.size() && fPlaying; ++i)
        FillBuffer(wh[i]);
    if (!Opened()) return false;
    fPulse->Lock();
    for (TWaveHeader& header : wh)
        header.filled = true;
    Pump();
    fPulse->Unlock();
    fLastError = MMSYSERR_NOERROR;
    return true;
}

bool TWaveOutDevice::CheckSetup() {
    if ((fBitsPerSample != 8 && fBitsPerSample != 16) || fSampleRate == 0) {
        fLastError = WAVERR_BADFORMAT;
        return false;
    }
    if (fBufferCount < 1 || fBufferSize < BlockAlign()) {
        fLastError = MMSYSERR_INVALPARAM;
        return false;
    }
    return true;
}

bool TWaveOutDevice::CreateStream() {
    auto pulse = std::make_unique<TPulseConnection>();
    const uint32_t at = fIndex == WAVE_MAPPER ? 0 : fIndex;
    if (!pulse->Connect()) {
        fLastError = MMSYSERR_BADDEVICEID;
        return false;
    }
    const auto sinks = pulse->Sinks();
    if (at >= sinks.size()) {
        fLastError = MMSYSERR_BADDEVICEID;
        return false;
    }
    pa_sample_spec spec{fBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, fSampleRate,
                        uint8_t(fStereo ? 2 : 1)};
    if (!pa_sample_spec_valid(&spec)) {
        fLastError = WAVERR_BADFORMAT;
        return false;
    }
    pulse->Lock();
    pa_stream* stream = pa_stream_new(pulse->Context(), "Zr8 tone", &spec, nullptr);
    if (!stream) {
        pulse->Unlock();
        fLastError = MMSYSERR_ERROR;
        return false;
    }
    pa_stream_set_state_callback(
        stream,
        [](pa_stream*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        pulse->Loop());
    const uint32_t align = BlockAlign();
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = BytesFor(kQueueMs, fSampleRate, align);
    attr.prebuf = BytesFor(10, fSampleRate, align) + align; // after an underrun, start again soon
    attr.minreq = BytesFor(10, fSampleRate, align) + align;
    attr.fragsize = uint32_t(-1);
    pa_cvolume volume;
    pa_cvolume_set(&volume, spec.channels, pa_sw_volume_from_linear(fVolume / 65535.0));
    const char* sink = at == 0 ? nullptr : sinks[at].name.c_str();
    // Early requests make the server ask the sink for a latency of one minreq (10 ms)
    // instead of nearly the whole queue: a switch written 10 ms ahead of the play
    // position then lands in data the sink has not rendered yet, with no rewind.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                          PA_STREAM_NOT_MONOTONIC | PA_STREAM_EARLY_REQUESTS);
    bool ready = pa_stream_connect_playback(stream, sink, &attr, flags, &volume, nullptr) == 0;
    while (ready) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state))
            ready = false;
        else
            pulse->Wait();
    }
    if (!ready) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        pulse->Unlock();
        fLastError = MMSYSERR_ERROR;
        return false;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, &TWaveOutDevice::OnWritable, this);
    fStream = stream;
    pulse->Unlock();
    fPulse = std::move(pulse);
    return true;
}

void TWaveOutDevice::DestroyStream() {
    fPulse->Lock();
    pa_stream_set_write_callback(fStream, nullptr, nullptr);
    pa_stream_disconnect(fStream); // drops whatever the server still holds
    pa_stream_unref(fStream);      // its pending timing checks are cancelled with it
    fStream = nullptr;
    fSwitchChecks.clear();
    fPulse->Unlock();
    fPulse.reset();
}

void TWaveOutDevice::AllocateBuffers() {
    // Whole frames only: a partial frame would swap the channels of every later buffer.
    fFramesPerBuffer = fBufferSize / BlockAlign();
    const uint8_t silence = fBitsPerSample == 8 ? 0x80 : 0x00;
    wh.assign(static_cast<size_t>(fBufferCount), TWaveHeader{});
    for (size_t i = 0; i < wh.size(); ++i) {
        wh[i].data.assign(size_t(fFramesPerBuffer) * BlockAlign(), silence);
        wh[i].tone = int64_t(i) * fFramesPerBuffer;
    }
    fOldest = 0;
    fNextTone = int64_t(wh.size()) * fFramesPerBuffer;
    fConsumed = 0;
    fHistory.assign(size_t(fSampleRate) * kHistoryMs / 1000 * BlockAlign(), silence);
}

void TWaveOutDevice::FillBuffer(TWaveHeader& header) {
    if (!OnData) {
        // Silence, not the last sound the buffer held (which would loop for ever).
        std::fill(header.data.begin(), header.data.end(), fBitsPerSample == 8 ? 0x80 : 0x00);
        return;
    }
    fFilling = true;
    OnData(this, header.data.data(), static_cast<uint32_t>(header.data.size()));
    fFilling = false;
    if (!Opened()) wh.clear(); // closed by the handler: free what Close had to keep
}

bool TWaveOutDevice::Close() {
    fLastError = MMSYSERR_NOERROR;
    if (!Opened()) return true;
    fPlaying = false;
    DestroyStream();
    fSpans.clear();
    if (!fFilling) wh.clear();
    fPaused = false;
    fRefillPosted = false;
    return true;
}

void TWaveOutDevice::Pause() {
    if (!Opened()) {
        fLastError = MMSYSERR_INVALHANDLE;
        return;
    }
    fLastError = MMSYSERR_NOERROR;
    if (fPaused) return; // called for every aim point: no work when nothing changes
    fPaused = true;
    Switch(false);
}

void TWaveOutDevice::Resume() {
    if (!Opened()) {
        fLastError = MMSYSERR_INVALHANDLE;
        return;
    }
    fLastError = MMSYSERR_NOERROR;
    if (!fPaused) return;
    fPaused = false;
    Switch(true);
}

// Rewrites the queue from a little ahead of the play position: the fade starts there
// from the gain that the old stream had reached, and the frames after it follow.
void TWaveOutDevice::Switch(bool up) {
    fPulse->Lock();
    const int64_t from = std::max(PlayFrame() + int64_t(fSampleRate) * kSwitchAheadMs / 1000,
                                  fSpans.empty() ? fWritten : fSpans.front().start);
    if (from < fWritten) {
        TState state = StateAt(from);
        while (!fSpans.empty() && fSpans.back().start >= from)
            fSpans.pop_back();
        if (!fSpans.empty()) fSpans.back().count = from - fSpans.back().start;
        const int64_t queued = fWritten - from;
        fUp = up;
        fEnd = state;
        const int64_t frames = Render(from, fEnd, up, queued);
        Write(from, frames, true);
        // The server answers after it has taken the rewrite: its read index then tells
        // whether the fade's start was still ahead of the play position.
        if (pa_operation* o = pa_stream_update_timing_info(fStream, &SwitchChecked, this)) {
            fSwitchChecks.push_back(from * BlockAlign());
            pa_operation_unref(o);
        }
    } else {
        fUp = up; // nothing queued to rewrite: the next write starts the fade
    }
    Pump();
    fPulse->Unlock();
}

// On the audio thread, with the lock held; answers come in the order of the requests.
void TWaveOutDevice::SwitchChecked(pa_stream* stream, int success, void* self) {
    auto* device = static_cast<TWaveOutDevice*>(self);
    if (device->fSwitchChecks.empty()) return;
    const int64_t start = device->fSwitchChecks.front();
    device->fSwitchChecks.pop_front();
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing && !timing->read_index_corrupt && timing->read_index > start)
        ++device->fLateSwitches;
}

void TWaveOutDevice::SetVolume(uint16_t volume) {
    fVolume = volume;
    fLastError = MMSYSERR_NOERROR;
    if (!Opened()) return;
    fPulse->Lock();
    pa_cvolume v;
    pa_cvolume_set(&v, fStereo ? 2 : 1, pa_sw_volume_from_linear(volume / 65535.0));
    pa_operation* op = pa_context_set_sink_input_volume(
        fPulse->Context(), pa_stream_get_index(fStream), &v, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    fPulse->Unlock();
}

// Main thread: hands the queued buffers to OnData, in ring order, and offers them again.
void TWaveOutDevice::Refill() {
    if (!Opened()) return;
    std::vector<size_t> queued;
    fPulse->Lock();
    fRefillPosted = false;
    while (queued.size() < wh.size() && !wh[fOldest].filled &&
           wh[fOldest].tone + fFramesPerBuffer <= fConsumed) {
        wh[fOldest].tone = fNextTone;
        fNextTone += fFramesPerBuffer;
        queued.push_back(fOldest);
        fOldest = (fOldest + 1) % wh.size();
    }
    fPulse->Unlock();
    for (size_t i : queued) {
        if (!fPlaying || i >= wh.size()) return;
        FillBuffer(wh[i]); // may pause or close the device
        if (!Opened()) return;
    }
    fPulse->Lock();
    for (size_t i : queued)
        wh[i].filled = true;
    Pump();
    fPulse->Unlock();
}

void TWaveOutDevice::OnWritable(pa_stream*, size_t, void* self) {
    static_cast<TWaveOutDevice*>(self)->Pump();
}

// Writes on where the stream ends, as far as the server has room and the buffers reach.
void TWaveOutDevice::Pump() {
    if (!fStream || pa_stream_get_state(fStream) != PA_STREAM_READY) return;
    const size_t writable = pa_stream_writable_size(fStream);
    if (writable != size_t(-1) && writable >= BlockAlign()) {
        const int64_t start = fWritten;
        const int64_t frames = Render(start, fEnd, fUp, int64_t(writable / BlockAlign()));
        Write(start, frames, false);
    }
    ForgetPlayed();
}

// Renders up to `frames` frames from stream frame `start` into the scratch buffer and
// records them as a span; stops early where the sound it needs is not buffered yet.
int64_t TWaveOutDevice::Render(int64_t start, TState& state, bool up, int64_t frames) {
    const uint32_t align = BlockAlign();
    const int32_t fade = int32_t(FadeFrames());
    const int samples = fStereo ? 2 : 1;
    fScratch.resize(size_t(frames) * align);
    TSpan span{start, 0, state.tone, state.gain, up};
    int64_t n = 0;
    for (; n < frames; ++n) {
        const bool sounding = up || state.gain > 0;
        uint8_t* out = fScratch.data() + n * align;
        if (!sounding) {
            std::fill(out, out + align, fBitsPerSample == 8 ? 0x80 : 0x00);
            continue;
        }
        const uint8_t* in = Sound(state.tone);
        if (!in) break;
        for (int c = 0; c < samples; ++c) {
            if (fBitsPerSample == 8) {
                out[c] = uint8_t(128 + Round((in[c] - 128.0) * state.gain / fade));
            } else {
                const int16_t v = int16_t(uint16_t(in[2 * c] | (in[2 * c + 1] << 8)));
                const int16_t s = int16_t(Round(double(v) * state.gain / fade));
                out[2 * c] = uint8_t(uint16_t(s) & 0xFF);
                out[2 * c + 1] = uint8_t(uint16_t(s) >> 8);
            }
        }
        state.gain = up ? std::min(fade, state.gain + 1) : std::max(0, state.gain - 1);
        ++state.tone;
    }
    span.count = n;
    if (n > 0) fSpans.push_back(span);
    return n;
}

void TWaveOutDevice::Write(int64_t start, int64_t frames, bool absolute) {
    if (frames <= 0) return;
    const int64_t offset = absolute ? start * BlockAlign() : 0;
    pa_stream_write(fStream, fScratch.data(), size_t(frames) * BlockAlign(), nullptr, offset,
                    absolute ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE);
    fWritten = start + frames;
}

// The fade's gain and the buffered sound's frame at a stream frame, from its span.
TWaveOutDevice::TState TWaveOutDevice::StateAt(int64_t frame) const {
    if (fSpans.empty() || frame >= fWritten) return fEnd;
    auto span = std::upper_bound(fSpans.begin(), fSpans.end(), frame,
                                 [](int64_t f, const TSpan& s) { return f < s.start; });
    if (span != fSpans.begin()) --span;
    const int64_t k = std::clamp<int64_t>(frame - span->start, 0, span->count);
    const int32_t fade = int32_t(FadeFrames());
    if (span->up) return {int32_t(std::min<int64_t>(fade, span->gain + k)), span->tone + k};
    return {int32_t(std::max<int64_t>(0, span->gain - k)),
            span->tone + std::min<int64_t>(k, span->gain)};
}

// The frame being heard now, from the server's interpolated timing; the written end
// when the server has not told yet.
int64_t TWaveOutDevice::PlayFrame() const {
    pa_usec_t usec = 0;
    if (pa_stream_get_time(fStream, &usec) < 0) return fWritten;
    return std::min<int64_t>(int64_t(usec * fSampleRate / 1000000), fWritten);
}

// The frame `tone` of the buffered sound: from the history once queued, else taken
// from its ring buffer into the history (a buffer taken to its end goes back to OnData).
// Null while the ring has not been refilled that far.
const uint8_t* TWaveOutDevice::Sound(int64_t tone) {
    const uint32_t align = BlockAlign();
    const int64_t kept = int64_t(fHistory.size() / align);
    if (tone < fConsumed) {
        if (tone < fConsumed - kept || tone < 0) return nullptr;
        return fHistory.data() + size_t(tone % kept) * align;
    }
    if (tone > fConsumed || wh.empty() || fFramesPerBuffer <= 0) return nullptr;
    TWaveHeader& header = wh[size_t(tone / fFramesPerBuffer) % wh.size()];
    if (!header.filled || header.tone > tone || tone >= header.tone + fFramesPerBuffer)
        return nullptr;
    uint8_t* to = fHistory.data() + size_t(tone % kept) * align;
    const uint8_t* from = header.data.data() + size_t(tone - header.tone) * align;
    std::copy(from, from + align, to);
    ++fConsumed;
    if (fConsumed == header.tone + fFramesPerBuffer) {
        header.filled = false;
        NotifyQueued();
    }
    return to;
}

// Audio thread: asks the main thread to refill the buffers taken.
void TWaveOutDevice::NotifyQueued() {
    if (fRefillPosted || !fPlaying) return;
    fRefillPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { Refill(); }, Qt::QueuedConnection);
}

// Drops the spans long played.
void TWaveOutDevice::ForgetPlayed() {
    const int64_t keep = PlayFrame() - int64_t(fSampleRate) * kHistoryMs / 1000;
    while (fSpans.size() > 1 && fSpans[1].start <= keep)
        fSpans.pop_front();
}

void TWaveOutDevice::SetStereo(bool stereo) {
    if (!Opened()) fStereo = stereo;
}

void TWaveOutDevice::SetSampleRate(uint16_t rate) {
    if (!Opened()) fSampleRate = rate;
}

void TWaveOutDevice::SetBitsPerSample(uint16_t bits) {
    if (!Opened()) fBitsPerSample = bits;
}

void TWaveOutDevice::SetBufferCount(int32_t count) {
    if (!Opened()) fBufferCount = count;
}

void TWaveOutDevice::SetBufferSize(uint32_t size) {
    if (!Opened()) fBufferSize = size;
}
