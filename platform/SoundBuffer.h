// The looping sound buffer and the click-sound player.
// Provides:
//  - CSoundBuffer: one looping ring of 0x20000 bytes of 16-bit stereo frames (4 bytes each),
//    Lock/Unlock at an offset (two regions across the wrap), Play (looping), Stop,
//    GetCurrentPosition (play and write cursor), SetCurrentPosition, SetFrequency (2000..20000 Hz,
//    the cursor stays where it is), GetFrequency, IsPlaying.
//  - backends: SoundBackend::Sdl (audio callback with a small device buffer and our own cubic
//    resampler, so the play cursor advances at exactly the set frequency of device time) and
//    SoundBackend::Virtual (the cursor advances only by AdvanceFrames / VirtualAudioAdvanceMs; a tap
//    sees every played frame). SoundBackend::Default picks Virtual after SetVirtualAudio(true).
//  - PlayWavAsync: a second, independent player for short WAV files (silent on the virtual device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr uint32_t SoundBufferBytes = 0x20000;  // ring size in bytes
constexpr uint32_t SoundFrameBytes = 4;         // one 16-bit stereo frame
constexpr uint32_t SoundBufferFrames = SoundBufferBytes / SoundFrameBytes;
constexpr uint32_t SoundMinFrequency_Hz = 2000;
constexpr uint32_t SoundMaxFrequency_Hz = 20000;
constexpr uint32_t SoundDefaultFrequency_Hz = 8000;
constexpr uint32_t SoundWriteCursorLead_Bytes = 0;  // the write cursor reported with the play cursor
constexpr uint32_t DSBPLAY_LOOPING = 1;

enum class SoundBackend { Default, Sdl, Virtual };

// Frames played (interleaved left, right), with the buffer frequency at which they played.
using SoundTap = std::function<void(const int16_t* frames, size_t frameCount, uint32_t frequency_Hz)>;

// Headless runner and tests: Default backends become virtual; advancing moves every live virtual buffer.
void SetVirtualAudio(bool on);
bool IsVirtualAudio();
void VirtualAudioAdvanceMs(double ms);
void VirtualAudioAdvanceFrames(uint64_t frames);
void SetVirtualAudioTap(SoundTap tap);  // sees the frames of every virtual buffer

// The device resampler: the value between y0 (t = 0) and y1 (t = 1) of a 4-point cubic through
// before, y0, y1, after; rounded and limited to 16 bits.
int16_t InterpolateCubic(int16_t before, int16_t y0, int16_t y1, int16_t after, float t);

struct SoundBufferImpl;

class CSoundBuffer {
public:
    CSoundBuffer();
    ~CSoundBuffer();
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    // Opens the device and the ring (silent, stopped, cursor 0). False with GetErrorText() on failure.
    bool Create(SoundBackend backend = SoundBackend::Default,
                uint32_t frequency_Hz = SoundDefaultFrequency_Hz);
    void Release();
    bool IsCreated() const;
    bool IsVirtual() const;
    const std::string& GetErrorText() const;

    // Up to two regions of the ring from offset (mod size) for bytes (<= size); region 2 is the part
    // after the wrap (null, 0 when none). Write into them, then Unlock with the same pointers.
    bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
              uint32_t* bytes2);
    bool Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);

    bool Play(uint32_t flags = DSBPLAY_LOOPING);  // resumes from the play cursor
    bool Stop();                                  // freezes the play cursor
    bool IsPlaying() const;
    // Byte offsets in the ring (multiples of 4). Either pointer may be null.
    bool GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) const;
    bool SetCurrentPosition(uint32_t playCursor);
    // Limited to 2000..20000 Hz; takes effect at once, the cursor is not moved.
    bool SetFrequency(uint32_t frequency_Hz);
    uint32_t GetFrequency() const;

    // Virtual backend only: plays n frames (the cursor advances when playing; the tap sees them).
    void AdvanceFrames(uint64_t frames);
    void AdvanceMs(double ms);
    void SetTap(SoundTap tap);

    // Measurements: buffer frames played so far, device frames consumed so far, the device rate.
    uint64_t GetPlayedFrames() const;
    uint64_t GetDeviceFramesConsumed() const;
    uint32_t GetDeviceRate() const;

    SoundBufferImpl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<SoundBufferImpl> m_impl;
};

// Starts playing a WAV file and returns at once (a running sound is cut off). False when the file
// cannot be read or no device is available; silent (true) on the virtual device.
bool PlayWavAsync(const std::wstring& path);
void StopWavPlayer();
