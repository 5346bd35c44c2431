#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class QAudioSink;
class QIODevice;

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
// asks OnData to refill each buffer, on the main thread, as soon as it has been played.
// Open(paused) holds the sound until Resume; Pause and Resume act at once and keep the
// position, so the sound continues where it stopped. They cork and uncork the stream,
// which cuts the wave wherever it is (see README.md for why it is not faded).
//
// Device index 0 (and WAVE_MAPPER) is the system's default output; 1, 2, ... are the
// other outputs in the order Qt lists them. With no audio server there is no output,
// Open returns false with MMSYSERR_BADDEVICEID and the program runs silently.
//
// Capabilities without a Linux meaning hold fixed values: Mid, Pid and DriverVersion
// are 0, Support is WAVECAPS_VOLUME without WAVECAPS_LRVOLUME: SetVolume's value
// applies to every channel.
class TWaveOutDevice : public QObject {
    Q_OBJECT
public:
    TWaveOutDevice(QObject* owner, uint32_t index);
    ~TWaveOutDevice() override;

    bool Open(bool paused);
    bool Opened() const { return fSink != nullptr; }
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

    TWaveDataNotifyEvent OnData;

private:
    struct TWaveHeader {
        std::vector<uint8_t> data;
        uint32_t written = 0; // bytes already handed to the audio server
        bool handed = false;  // all of it is at the server, waiting to be played
        uint64_t endsAt = 0;  // where it ends in the stream, in bytes
    };

    void ReadCapabilities();
    uint32_t BlockAlign() const;
    bool CreateSink();
    void DestroySink();
    void AllocateBuffers();
    void FillBuffer(TWaveHeader& header);
    void Feed();
    void HandOver();
    void RefillPlayed();
    void StartFeeding();
    uint32_t SinkError() const;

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
    size_t fNext = 0;          // the buffer being handed to the audio server
    size_t fOldest = 0;        // the buffer that will be played to its end next
    uint64_t fHandedBytes = 0; // bytes handed to the audio server since Open
    QAudioSink* fSink = nullptr;
    QIODevice* fOutput = nullptr;
    QTimer fFeedTimer;
};
