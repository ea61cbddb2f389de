#pragma once
// The stereo Doppler sound: one looping 128 KB buffer of 16-bit stereo frames
// (left = quadrature, right = in-phase) played at the PRF; the distance between the
// write cursor and the play position paces the model.

#include <cstdint>

class CSoundBuffer;

constexpr int AudioBufferBytes = 0x20000;  // looping buffer size, bytes
constexpr int AudioBufferMask = AudioBufferBytes - 1;
constexpr int AudioFrameBytes = 4;        // 16-bit stereo
constexpr int RestartWriteCursor = 8192;  // bytes ahead of the play position after a restart
constexpr int MinBufferFrequency_Hz = 2000;
constexpr int MaxBufferFrequency_Hz = 20000;
constexpr int VolumeStepCount = 11;
constexpr int MaxStoredVolumeIndex = 14;  // "audiovol=" is limited to this at read
extern const int AudioVolumeSteps[VolumeStepCount];
extern const wchar_t AudioErrorCaption[];  // "Audio System Error"

class CAudioOutput {
public:
    CAudioOutput() = default;
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    // 0 created, 1 already present, 3 no device, 4 no buffer. The platform picks the
    // device: the sound card, or the virtual device in headless runs and tests.
    int Init();
    int WriteBuffer(int offset, const int16_t* data, int bytes);
    void PlayTone(float amplitude, int f);

    // Sequences other components run on the buffer (each a no-op while not created)
    void Restart();  // play looping from 0, write cursor 8192
    void Start();    // play looping from 0, write cursor kept
    void Stop();
    void SetRate(float prf_Hz);      // Rate = int(PRF), frequency limited to 2000..20000
    int GetPlayPosition();           // play cursor, bytes; also stored in PlayCursor
    int UpdateFillLevel();           // FillLevel from WriteCursor and the play position (folded)
    void SetVolumeIndex(int index);  // limited to 0..10, VolumeFactor from AudioVolumeSteps
    void Shutdown();                 // releases the buffer, writes "audiovol="

    static int FoldFill(int writeCursor, int playCursor);

    CSoundBuffer* SoundBuffer = nullptr;
    bool OwnsBuffer = false;
    int Created = 0;
    int Playing = 0;
    int VolumeFactor = 0;
    int VolumeIndex = 0;
    int Rate = 0;
    int WriteCursor = 0;
    int PlayCursor = 0;
    int FillLevel = 0;
    int LastInitResult = -1;
    wchar_t LastError[96] = {};  // the last message shown (empty when none)
    bool ShowErrorBoxes = true;  // tests switch the message box off

private:
    void ReportError(const wchar_t* text);
};
