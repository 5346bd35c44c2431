#include "sound/TWaveOutDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace {

// How much sound the audio server may hold ahead. Pause and Resume cork and uncork the
// stream, which acts at once whatever this is; it only has to bridge the gaps between
// two feeds on a busy main thread (100 ms gave audible gaps on a loaded machine).
constexpr int kServerBufferMs = 200;
constexpr int kFeedIntervalMs = 10;

QList<QAudioDevice> OutputsDefaultFirst() {
    const QAudioDevice preferred = QMediaDevices::defaultAudioOutput();
    QList<QAudioDevice> outputs;
    if (!preferred.isNull()) outputs.append(preferred);
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        if (device != preferred) outputs.append(device);
    return outputs;
}

QAudioDevice OutputAt(uint32_t index) {
    if (index == WAVE_MAPPER) index = 0;
    const QList<QAudioDevice> outputs = OutputsDefaultFirst();
    return index < static_cast<uint32_t>(outputs.size()) ? outputs[index] : QAudioDevice();
}

QAudioFormat MakeFormat(int channels, int rate, int bits) {
    QAudioFormat format;
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    format.setSampleFormat(bits == 8    ? QAudioFormat::UInt8
                           : bits == 16 ? QAudioFormat::Int16
                                        : QAudioFormat::Unknown);
    return format;
}

uint32_t StandardFormats(const QAudioDevice& device) {
    static const int rates[] = {11025, 22050, 44100, 48000, 96000};
    uint32_t formats = 0;
    for (int r = 0; r < 5; ++r)
        for (int bits : {8, 16})
            for (int channels : {1, 2})
                if (device.isFormatSupported(MakeFormat(channels, rates[r], bits)))
                    formats |= 1u << (r * 4 + (bits == 16 ? 2 : 0) + (channels == 2 ? 1 : 0));
    return formats;
}

} // namespace

TWaveOutDevice::TWaveOutDevice(QObject* owner, uint32_t index) : QObject(owner), fIndex(index) {
    ReadCapabilities();
    fFeedTimer.setTimerType(Qt::PreciseTimer);
    fFeedTimer.setInterval(kFeedIntervalMs);
    connect(&fFeedTimer, &QTimer::timeout, this, &TWaveOutDevice::Feed);
}

TWaveOutDevice::~TWaveOutDevice() {
    Close();
}

void TWaveOutDevice::ReadCapabilities() {
    const QAudioDevice device = OutputAt(fIndex);
    if (device.isNull()) return;
    fName = device.description();
    fFormats = StandardFormats(device);
    fChannels = static_cast<uint16_t>(std::clamp(device.maximumChannelCount(), 0, 0xFFFF));
    fSupport = WAVECAPS_VOLUME;
}

uint32_t TWaveOutDevice::BlockAlign() const {
    return (fStereo ? 2u : 1u) * fBitsPerSample / 8u;
}

bool TWaveOutDevice::Open(bool paused) {
    if (Opened()) return true;
    if (fFilling) {
        // A handler that closed the device cannot reopen it while its buffer is in use.
        fLastError = WAVERR_STILLPLAYING;
        return false;
    }
    if (!CreateSink()) return false;
    fPaused = paused;
    if (paused) fSink->suspend();
    AllocateBuffers();
    fPlaying = true;
    for (size_t i = 0; i < wh.size() && fPlaying; ++i)
        FillBuffer(wh[i]);
    if (!Opened()) return false;
    fLastError = SinkError();
    if (!fPaused) StartFeeding();
    return true;
}

bool TWaveOutDevice::CreateSink() {
    if ((fBitsPerSample != 8 && fBitsPerSample != 16) || fSampleRate == 0) {
        fLastError = WAVERR_BADFORMAT;
        return false;
    }
    if (fBufferCount < 1 || fBufferSize < BlockAlign()) {
        fLastError = MMSYSERR_INVALPARAM;
        return false;
    }
    const QAudioDevice device = OutputAt(fIndex);
    if (device.isNull()) {
        fLastError = MMSYSERR_BADDEVICEID;
        return false;
    }
    const QAudioFormat format = MakeFormat(fStereo ? 2 : 1, fSampleRate, fBitsPerSample);
    if (!device.isFormatSupported(format)) {
        fLastError = WAVERR_BADFORMAT;
        return false;
    }
    fSink = new QAudioSink(device, format, this);
    fSink->setBufferSize(format.bytesForDuration(kServerBufferMs * 1000));
    fSink->setVolume(fVolume / 65535.0);
    fOutput = fSink->start();
    if (!fOutput || fSink->error() != QAudio::NoError) {
        DestroySink();
        fLastError = MMSYSERR_ERROR;
        return false;
    }
    return true;
}

void TWaveOutDevice::DestroySink() {
    fSink->stop(); // drops whatever the server still holds
    // Deleted later: the sink's destructor may run pending events, which must not
    // reach the caller of Close in the middle of it.
    fSink->deleteLater();
    fSink = nullptr;
    fOutput = nullptr;
}

void TWaveOutDevice::AllocateBuffers() {
    // Whole frames only: a partial frame would swap the channels of every later buffer.
    const uint32_t size = fBufferSize / BlockAlign() * BlockAlign();
    const uint8_t silence = fBitsPerSample == 8 ? 0x80 : 0x00;
    wh.assign(static_cast<size_t>(fBufferCount), TWaveHeader{});
    for (TWaveHeader& header : wh)
        header.data.assign(size, silence);
    fNext = 0;
    fOldest = 0;
    fHandedBytes = 0;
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

void TWaveOutDevice::StartFeeding() {
    Feed();
    if (Opened() && !fPaused) fFeedTimer.start();
}

// Refills the buffers the server has played, then hands the ring on as far as the
// server has room and the buffers in ring order are filled.
void TWaveOutDevice::Feed() {
    if (fSink && fSink->state() == QAudio::StoppedState) {
        fLastError = MMSYSERR_ERROR; // the server went away: playback stops
        fFeedTimer.stop();
        return;
    }
    RefillPlayed();
    HandOver();
}

void TWaveOutDevice::RefillPlayed() {
    const uint64_t played = static_cast<uint64_t>(
        std::max<qint64>(0, fSink->format().bytesForDuration(fSink->processedUSecs())));
    while (fPlaying && !fPaused && !wh.empty() && wh[fOldest].handed &&
           wh[fOldest].endsAt <= played) {
        TWaveHeader& header = wh[fOldest];
        header.handed = false;
        fOldest = (fOldest + 1) % wh.size();
        FillBuffer(header); // may pause or close the device; the loop checks again
    }
}

void TWaveOutDevice::HandOver() {
    while (fPlaying && !fPaused && !wh.empty() && !wh[fNext].handed) {
        const qint64 room = fSink->bytesFree();
        if (room <= 0) break;
        TWaveHeader& header = wh[fNext];
        const qint64 chunk = std::min<qint64>(room, qint64(header.data.size()) - header.written);
        const char* from = reinterpret_cast<const char*>(header.data.data()) + header.written;
        const qint64 done = fOutput->write(from, chunk);
        if (done <= 0) {
            fLastError = SinkError();
            break;
        }
        header.written += static_cast<uint32_t>(done);
        fHandedBytes += static_cast<uint64_t>(done);
        if (header.written < header.data.size()) continue;
        header.written = 0;
        header.handed = true;
        header.endsAt = fHandedBytes;
        fNext = (fNext + 1) % wh.size();
    }
}

uint32_t TWaveOutDevice::SinkError() const {
    if (!fSink) return MMSYSERR_INVALHANDLE;
    const QAudio::Error error = fSink->error();
    return error == QAudio::NoError || error == QAudio::UnderrunError ? MMSYSERR_NOERROR
                                                                      : MMSYSERR_ERROR;
}

bool TWaveOutDevice::Close() {
    fLastError = MMSYSERR_NOERROR;
    if (!Opened()) return true;
    fPlaying = false;
    fFeedTimer.stop();
    DestroySink();
    if (!fFilling) wh.clear();
    fPaused = false;
    return true;
}

void TWaveOutDevice::Pause() {
    if (!Opened()) {
        fLastError = MMSYSERR_INVALHANDLE;
        return;
    }
    fLastError = MMSYSERR_NOERROR;
    if (fPaused) return;
    fPaused = true;
    fFeedTimer.stop();
    fSink->suspend();
    fLastError = SinkError();
}

void TWaveOutDevice::Resume() {
    if (!Opened()) {
        fLastError = MMSYSERR_INVALHANDLE;
        return;
    }
    fLastError = MMSYSERR_NOERROR;
    if (!fPaused) return;
    fPaused = false;
    fSink->resume();
    fLastError = SinkError();
    StartFeeding();
}

void TWaveOutDevice::SetVolume(uint16_t volume) {
    fVolume = volume;
    if (fSink) fSink->setVolume(volume / 65535.0);
    fLastError = MMSYSERR_NOERROR;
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
