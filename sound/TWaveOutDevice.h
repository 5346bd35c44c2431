#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct pa_stream;
class TPulseConnection;

// Result codes of the wave-output calls, with the values callers know from waveOut.
enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,       // the audio server refused or dropped the stream
    MMSYSERR_BADDEVICEID = 2, // no output at this index (also: no audio server at all)
    MMSYSERR_INVALHANDLE = 5, // the device is not open
    MMSYSERR_INVALPARAM = 11, // buffer count or size cannot hold a single frame
    WAVERR_BADFORMAT = 32,    // the output cannot play this format
    WAVERR_STILLPLAYING = 33, // reopened from OnData while that buffer is being filled
};

// Standard-format bits of Formats(): WAVE_FORMAT_<rate><M|S><08|16>, rates 11.025, 22.05,
// 44.1, 48 and 96 kHz; bit = rate index * 4 + (16 bits ? 2 : 0) + (stereo ? 1 : 0),
// so 11025 Hz mono 8 bits is 0x1 and 44100 Hz stereo 16 bits is 0x800.
enum : uint32_t { WAVECAPS_VOLUME = 0x4 };
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFF;

class TWaveOutDevice;
using TWaveDataNotifyEvent =
    std::function<void(TWaveOutDevice* sender, void* data, uint32_t dataSize)>;

// Plays a ring of BufferCount PCM buffers of BufferSize bytes on an audio output and
// asks OnData to refill each buffer, on the main thread, once its sound is queued at
// the server (refills keep the pace of playback; the main thread has a whole buffer's
// time for each, and the server's queue of 250 ms covers a stall beyond that).
// Open(paused) holds the sound until Resume.
//
// Pause and Resume fade: the sound ramps down to silence (or up from it) over
// FadeFrames() frames, starting about 20 ms after the call, whatever the server holds
// queued. The stream keeps playing while paused (silence), so that a switch can
// rewrite the queue from just ahead of the play position; what follows the fade comes
// from the same buffers, so a pause holds the position and the sound goes on where it
// stopped. A switch during a fade turns back from the gain reached.
//
// Runs on the PulseAudio client library (a threaded main loop: PulseAudio or
// PipeWire's PulseAudio service). Device index 0 (and WAVE_MAPPER) is the server's
// default output; 1, 2, ... are its other outputs in the order the server lists them.
// With no audio server Open returns false with MMSYSERR_BADDEVICEID within about
// 1.5 s, and the program runs silently.
//
// Capabilities without a Linux meaning hold fixed values: Mid, Pid and DriverVersion
// are 0, Support is WAVECAPS_VOLUME without WAVECAPS_LRVOLUME: SetVolume's value
// applies to every channel. The server converts any format, so Formats() lists all.
class TWaveOutDevice : public QObject {
    Q_OBJECT
public:
    TWaveOutDevice(QObject* owner, uint32_t index);
    ~TWaveOutDevice() override;

    bool Open(bool paused);
    bool Opened() const { return fStream != nullptr; }
    bool Close();
    void Pause();
    void Resume();
    // Linear output volume, 0xFFFF is full scale; it applies to every channel.
    void SetVolume(uint16_t volume);

    uint32_t Index() const { return fIndex; }
    uint16_t Mid() const { return fMid; }
    uint16_t Pid() const { return fPid; }
    uint32_t DriverVersion() const { return fDriverVersion; }
    const QString& Name() const { return fName; }
    uint32_t Formats() const { return fFormats; }
    uint16_t Channels() const { return fChannels; }
    uint32_t Support() const { return fSupport; }
    uint32_t Error() const { return fLastError; }

    // Format and buffer properties: writes are ignored while the device is open.
    bool Stereo() const { return fStereo; }
    void SetStereo(bool stereo);
    uint16_t SampleRate() const { return fSampleRate; }
    void SetSampleRate(uint16_t rate);
    uint16_t BitsPerSample() const { return fBitsPerSample; }
    void SetBitsPerSample(uint16_t bits);
    int32_t BufferCount() const { return fBufferCount; }
    void SetBufferCount(int32_t count);
    uint32_t BufferSize() const { return fBufferSize; }
    void SetBufferSize(uint32_t size);

    // Length of the Pause and Resume fades at the current sample rate (5 ms).
    uint32_t FadeFrames() const;
    // Pauses and resumes whose rewrite reached the server after it had already played
    // past the fade's start (the machine stalled in between): those may click.
    int LateSwitches() const { return fLateSwitches.load(); }

    TWaveDataNotifyEvent OnData;

private:
    // One ring buffer: the frames [tone, tone + frames) of the sound OnData produces.
    struct TWaveHeader {
        std::vector<uint8_t> data;
        int64_t tone = 0;
        bool filled = false;
    };
    // A stretch of the stream as it was written: from `start`, `count` frames, the
    // fade moving toward `up` from `gain` and the buffered sound from frame `tone`.
    // Everything at a later stream frame follows from these (see StateAt).
    struct TSpan {
        int64_t start = 0;
        int64_t count = 0;
        int64_t tone = 0;
        int32_t gain = 0;
        bool up = false;
    };
    struct TState {
        int32_t gain = 0;
        int64_t tone = 0;
    };

    void ReadCapabilities();
    uint32_t BlockAlign() const;
    bool CheckSetup();
    bool CreateStream();
    void DestroyStream();
    void AllocateBuffers();
    void FillBuffer(TWaveHeader& header);
    void Switch(bool up);
    void Refill();

    // Audio-thread side; the main loop's lock is held.
    static void OnWritable(pa_stream* stream, size_t bytes, void* self);
    void Pump();
    int64_t Render(int64_t start, TState& state, bool up, int64_t frames);
    void Write(int64_t start, int64_t frames, bool absolute);
    TState StateAt(int64_t frame) const;
    int64_t PlayFrame() const;
    const uint8_t* Sound(int64_t tone);
    void NotifyQueued();
    void ForgetPlayed();

    uint32_t fIndex;
    uint16_t fMid = 0;
    uint16_t fPid = 0;
    uint32_t fDriverVersion = 0;
    QString fName;
    uint32_t fFormats = 0;
    uint16_t fChannels = 0;
    uint32_t fSupport = 0;

    bool fStereo = false;
    uint16_t fSampleRate = 8000;
    uint16_t fBitsPerSample = 8;
    uint32_t fLastError = MMSYSERR_NOERROR;
    int32_t fBufferCount = 2;
    bool fPlaying = false;
    bool fPaused = false;
    bool fFilling = false; // OnData is running: its buffer must stay allocated
    uint32_t fBufferSize = 1000;
    uint16_t fVolume = 0xFFFF;

    std::vector<TWaveHeader> wh;
    int64_t fFramesPerBuffer = 0;
    size_t fOldest = 0;    // ring buffer holding the earliest sound not yet queued
    int64_t fNextTone = 0; // first frame of sound the next refill produces
    // The sound taken from the ring so far, its last second kept for rewrites.
    int64_t fConsumed = 0;
    std::vector<uint8_t> fHistory;

    std::unique_ptr<TPulseConnection> fPulse;
    pa_stream* fStream = nullptr;
    // Written so far: stream frames, the fade's direction and the state at the end.
    int64_t fWritten = 0;
    bool fUp = false;
    TState fEnd;
    std::deque<TSpan> fSpans;
    std::vector<uint8_t> fScratch;
    bool fRefillPosted = false;
    // Byte offsets of rewrites whose timing check the server has not answered yet.
    std::deque<int64_t> fSwitchChecks;
    std::atomic<int> fLateSwitches{0};
    static void SwitchChecked(pa_stream* stream, int success, void* self);
};
