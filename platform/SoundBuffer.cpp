/*
 * Plays a looping ring of 16-bit stereo frames and, separately, short WAV clips. The ring is
 * consumed either by an SDL callback, which resamples it to the device rate, or in virtual mode by
 * explicit advance calls that hand the frames to taps. Callers fill the ring by lock, write and
 * unlock on a copy, so the device lock is held just while bytes are copied. The cursor fields are
 * shared with the callback, and position queries fill the time between callbacks from the clock. A
 * buffer must be created before it can be locked, played or moved.
 */
#include "platform/SoundBuffer.h"

#include "platform/Clock.h"
#include "platform/Files.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int DeviceRate_Hz = 48000;     // asked of the device (it may give another rate)
constexpr int DeviceBlock_frames = 512;  // device buffer; keeps the cursor steps small
constexpr int DeviceChannels = 2;

bool g_virtualAudio = false;
SoundTap g_virtualTap;

}  // namespace

struct SoundBufferImpl {
    bool created = false;
    bool isVirtual = false;
    std::string error;
    SDL_AudioDeviceID device = 0;
    uint32_t deviceRate = DeviceRate_Hz;

    // Shared with the audio callback (under SDL_LockAudioDevice): the ring and the cursor state.
    alignas(16) int16_t ring[SoundBufferFrames * 2] = {};
    bool playing = false;
    uint32_t frequency = SoundDefaultFrequency_Hz;
    uint32_t frame = 0;            // play cursor in frames
    // Below deviceRate whenever the callback returns, since whole frames are carried into the
    // cursor. Integer units keep the long-run speed free of rounding drift.
    uint64_t phase = 0;            // fraction of a frame in units of 1 / deviceRate
    uint64_t playedFrames = 0;     // buffer frames played so far
    uint64_t deviceFrames = 0;     // device frames consumed so far
    uint32_t blockStartFrame = 0;  // cursor at the start of the last callback
    uint32_t blockFrames = 0;      // buffer frames that callback took
    uint64_t blockStart_us = 0;

    // Main thread only.
    int16_t scratch[SoundBufferFrames * 2] = {};
    bool locked = false;
    uint32_t lockOffset = 0;
    uint32_t lockBytes = 0;
    double virtualCarry = 0;  // fraction of a frame left by AdvanceMs
    SoundTap tap;

    // A virtual buffer has no device and no callback thread, so there is nothing to lock and the
    // call does nothing.
    void Lock() const
    {
        if (device)
            SDL_LockAudioDevice(device);
    }
    void Unlock() const
    {
        if (device)
            SDL_UnlockAudioDevice(device);
    }
};

namespace {

// Not owned. Create adds a buffer and Release takes it out again, which the destructor relies on
// so that no freed pointer stays here.
std::vector<SoundBufferImpl*> g_virtualBuffers;

// The device callback: the ring resampled from the buffer frequency to the device rate (4-point cubic).
void AudioCallback(void* user, Uint8* stream, int len)
{
    auto* b = static_cast<SoundBufferImpl*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int frames = len / (DeviceChannels * static_cast<int>(sizeof(int16_t)));
    b->deviceFrames += static_cast<uint64_t>(frames);
    if (!b->playing) {
        std::memset(stream, 0, static_cast<size_t>(len));
        // Zero tells the position queries that nothing was taken, so they report the cursor itself
        // and do not run on with the clock.
        b->blockFrames = 0;
        return;
    }
    const uint64_t rate = b->deviceRate;
    const uint64_t step = b->frequency;
    const uint32_t startFrame = b->frame;
    uint64_t advanced = 0;
    for (int i = 0; i < frames; ++i) {
        const uint32_t f0 = b->frame;
        const uint32_t fBefore = (f0 + SoundBufferFrames - 1) % SoundBufferFrames;
        const uint32_t f1 = (f0 + 1) % SoundBufferFrames;
        const uint32_t f2 = (f0 + 2) % SoundBufferFrames;
        const float t = static_cast<float>(b->phase) / static_cast<float>(rate);
        for (int c = 0; c < DeviceChannels; ++c)
            out[i * 2 + c] = InterpolateCubic(b->ring[fBefore * 2 + c], b->ring[f0 * 2 + c],
                                              b->ring[f1 * 2 + c], b->ring[f2 * 2 + c], t);
        // At 8000 Hz on a 48000 Hz device each output frame adds 8000, so the cursor moves once in
        // 6 output frames. A block of 512 from phase 0 moves it 85 frames and leaves a phase of
        // 16000 for the next block.
        b->phase += step;
        while (b->phase >= rate) {
            b->phase -= rate;
            b->frame = (b->frame + 1) % SoundBufferFrames;
            ++advanced;
        }
    }
    b->playedFrames += advanced;
    b->blockStartFrame = startFrame;
    b->blockFrames = static_cast<uint32_t>(advanced);
    b->blockStart_us = GetTickUs();
}

// Virtual device: n frames of the ring played, handed to the taps.
void PlayVirtual(SoundBufferImpl& b, uint64_t n)
{
    if (!b.playing)
        return;
    while (n > 0) {
        // A chunk ends at the end of the ring, so the taps get contiguous memory. From frame
        // 32700, 100 frames go out as 68 and then 32 from the start.
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(n, SoundBufferFrames - b.frame));
        const int16_t* frames = &b.ring[b.frame * 2];
        if (b.tap)
            b.tap(frames, chunk, b.frequency);
        if (g_virtualTap)
            g_virtualTap(frames, chunk, b.frequency);
        b.frame = (b.frame + chunk) % SoundBufferFrames;
        b.playedFrames += chunk;
        n -= chunk;
    }
}

// Virtual device: ms of play at the buffer frequency; the fraction of a frame is carried to the next call.
void PlayVirtualMs(SoundBufferImpl& b, double ms)
{
    if (!(ms > 0))  // also NaN: a negative count of frames would never end
        return;
    // At 8000 Hz three calls of 0.3 ms make 2.4 frames each: they play 2, 2 and 3 frames and carry
    // about 0.4, 0.8 and 0.2. Without the carry the third call would also play 2.
    const double exact = ms * b.frequency / 1000.0 + b.virtualCarry;
    const double whole = std::floor(exact);
    b.virtualCarry = exact - whole;
    PlayVirtual(b, static_cast<uint64_t>(whole));
}

// Where the device has played to since the last callback: on with the clock, never past what it took.
uint32_t SeenFrame(const SoundBufferImpl& b, uint64_t now_us)
{
    // With 85 frames taken at 8000 Hz, 5 ms after the callback 40 of them count as heard. From
    // about 10.6 ms on the result stays at 85 until the next callback moves the block start.
    const uint64_t extra =
        std::min<uint64_t>(b.blockFrames, (now_us - b.blockStart_us) * b.frequency / 1000000);
    return static_cast<uint32_t>((b.blockStartFrame + extra) % SoundBufferFrames);
}

uint32_t ClampFrequency(uint32_t f) { return std::clamp(f, SoundMinFrequency_Hz, SoundMaxFrequency_Hz); }

}  // namespace

// ---------------------------------------------------------------- resampling
int16_t InterpolateCubic(int16_t before, int16_t y0, int16_t y1, int16_t after, float t)
{
    // Catmull-Rom: passes through y0 and y1 with the slopes of the neighbouring chords.
    const float c1 = 0.5f * (y1 - before);
    const float c2 = before - 2.5f * y0 + 2.0f * y1 - 0.5f * after;
    const float c3 = 0.5f * (after - before) + 1.5f * (y0 - y1);
    // At t = 0 only y0 is left; at t = 1 the three coefficients add up to y1 - y0, so neighbouring
    // segments meet without a step.
    const float v = ((c3 * t + c2) * t + c1) * t + y0;
    // The curve can overshoot its points: with 0, 32767, 32767, 0 and t = 0.5 it reaches about
    // 36863, which would wrap to a negative sample without the limit.
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// ---------------------------------------------------------------- virtual device controls
void SetVirtualAudio(bool on) { g_virtualAudio = on; }
bool IsVirtualAudio() { return g_virtualAudio; }

void VirtualAudioAdvanceMs(double ms)
{
    for (SoundBufferImpl* b : g_virtualBuffers)
        PlayVirtualMs(*b, ms);
}

void VirtualAudioAdvanceFrames(uint64_t frames)
{
    for (SoundBufferImpl* b : g_virtualBuffers)
        PlayVirtual(*b, frames);
}

void SetVirtualAudioTap(SoundTap tap) { g_virtualTap = std::move(tap); }

// ---------------------------------------------------------------- buffer
CSoundBuffer::CSoundBuffer()
    : m_impl(std::make_unique<SoundBufferImpl>())
{ }
CSoundBuffer::~CSoundBuffer() { Release(); }

bool CSoundBuffer::Create(SoundBackend backend, uint32_t frequency_Hz)
{
    // A second Create starts over: the old device is closed first, so its callback can no longer
    // run while the fields below are reset without a lock.
    Release();
    SoundBufferImpl& b = *m_impl;
    b.error.clear();
    b.frequency = ClampFrequency(frequency_Hz);
    b.frame = 0;
    b.phase = 0;
    b.playing = false;
    b.playedFrames = b.deviceFrames = 0;
    std::memset(b.ring, 0, sizeof b.ring);
    const bool useVirtual =
        backend == SoundBackend::Virtual || (backend == SoundBackend::Default && g_virtualAudio);
    if (useVirtual) {
        b.isVirtual = true;
        b.created = true;
        g_virtualBuffers.push_back(&b);
        return true;
    }
    b.isVirtual = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        b.error = std::string("The sound system could not start: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = DeviceRate_Hz;
    want.format = AUDIO_S16SYS;
    want.channels = DeviceChannels;
    want.samples = DeviceBlock_frames;
    want.callback = AudioCallback;
    want.userdata = &b;
    // The rate is the one property the device may change, so the callback can count on 16-bit
    // stereo. userdata points into the heap record, which stays put until Release has closed the
    // device.
    b.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (b.device == 0) {
        b.error = std::string("No sound device could be opened: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Set while the device is still paused, as SDL opens it, so the callback has its divisor
    // before it first runs.
    b.deviceRate = have.freq > 0 ? static_cast<uint32_t>(have.freq) : DeviceRate_Hz;
    b.created = true;
    SDL_PauseAudioDevice(b.device, 0);  // the device always runs; a stopped buffer plays silence
    return true;
}

// Closing the device comes before the rest, because it ends the callback that uses this record.
// After a failed Create there is nothing to undo: created is still false and Create has already
// given the audio subsystem back.
void CSoundBuffer::Release()
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return;
    if (b.device) {
        SDL_CloseAudioDevice(b.device);
        b.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::erase(g_virtualBuffers, &b);
    b.created = false;
    b.playing = false;
    b.locked = false;
}

bool CSoundBuffer::IsCreated() const { return m_impl->created; }
bool CSoundBuffer::IsVirtual() const { return m_impl->isVirtual; }
const std::string& CSoundBuffer::GetErrorText() const { return m_impl->error; }

bool CSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                        uint32_t* bytes2)
{
    SoundBufferImpl& b = *m_impl;
    if (region1)
        *region1 = nullptr;
    if (bytes1)
        *bytes1 = 0;
    if (region2)
        *region2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    // One lock at a time: a second Lock fails until Unlock, because both would share the one
    // scratch copy.
    if (!b.created || b.locked || !region1 || !bytes1 || bytes == 0 || bytes > SoundBufferBytes)
        return false;
    offset %= SoundBufferBytes;
    // From offset 131000, 200 bytes split into 72 up to the end of the ring and 128 from its
    // start.
    const uint32_t first = std::min(bytes, SoundBufferBytes - offset);
    const uint32_t second = bytes - first;
    if (second > 0 && (!region2 || !bytes2))
        return false;
    // The caller writes into a copy; Unlock puts it into the ring under the device lock.
    auto* ringBytes = reinterpret_cast<uint8_t*>(b.ring);
    auto* scratch = reinterpret_cast<uint8_t*>(b.scratch);
    b.Lock();
    // The copy starts with the present ring contents, so bytes the caller leaves alone are written
    // back unchanged.
    std::memcpy(scratch, ringBytes + offset, first);
    if (second)
        std::memcpy(scratch + first, ringBytes, second);
    b.Unlock();
    *region1 = scratch;
    *bytes1 = first;
    if (second) {
        *region2 = scratch + first;
        *bytes2 = second;
    }
    b.locked = true;
    b.lockOffset = offset;
    b.lockBytes = bytes;
    return true;
}

bool CSoundBuffer::Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2)
{
    SoundBufferImpl& b = *m_impl;
    auto* scratch = reinterpret_cast<uint8_t*>(b.scratch);
    if (!b.locked)
        return false;
    b.locked = false;  // a mismatched unlock drops what was written
    if (region1 != scratch)
        return false;
    // The caller may give back fewer bytes than it locked, never more: the count is cut to the
    // locked range and to the end of the ring.
    const uint32_t first = std::min({bytes1, b.lockBytes, SoundBufferBytes - b.lockOffset});
    uint32_t second = 0;
    // The second region must begin exactly where the accepted first part ends. If the first is
    // given back shortened, the addresses no longer match and the second is not written.
    if (region2 == scratch + first)
        second = std::min(bytes2, b.lockBytes - first);
    auto* ringBytes = reinterpret_cast<uint8_t*>(b.ring);
    b.Lock();
    std::memcpy(ringBytes + b.lockOffset, scratch, first);
    if (second)
        std::memcpy(ringBytes, scratch + first, second);
    b.Unlock();
    return true;
}

bool CSoundBuffer::Play(uint32_t)
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return false;
    b.Lock();
    // On a buffer that already plays this changes nothing. On a stopped one the block is emptied,
    // so the reported cursor waits at the current frame until the first callback.
    if (!b.playing) {
        b.playing = true;
        b.blockStartFrame = b.frame;
        b.blockFrames = 0;
    }
    b.Unlock();
    return true;
}

bool CSoundBuffer::Stop()
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return false;
    b.Lock();
    b.playing = false;
    b.blockFrames = 0;
    b.Unlock();
    return true;
}

bool CSoundBuffer::IsPlaying() const { return m_impl->created && m_impl->playing; }

bool CSoundBuffer::GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) const
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return false;
    uint32_t play = 0, write = 0;
    b.Lock();
    // While playing, the write cursor is the first frame the device has not taken yet, and the
    // play cursor follows behind it by the clock. In the other cases both are the same frame.
    if (b.isVirtual || !b.playing || b.blockFrames == 0) {
        play = write = b.frame;
    } else {
        play = SeenFrame(b, GetTickUs());
        write = b.frame;
    }
    b.Unlock();
    if (playCursor)
        *playCursor = play * SoundFrameBytes;
    if (writeCursor)
        *writeCursor = write * SoundFrameBytes;
    return true;
}

bool CSoundBuffer::SetCurrentPosition(uint32_t playCursor)
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return false;
    b.Lock();
    // Any byte offset is accepted: it is wrapped to the ring and rounded down to a whole frame.
    // Offset 131082 becomes 10 and then frame 2.
    b.frame = (playCursor % SoundBufferBytes) / SoundFrameBytes;
    b.phase = 0;
    b.blockStartFrame = b.frame;
    b.blockFrames = 0;
    b.Unlock();
    return true;
}

bool CSoundBuffer::SetFrequency(uint32_t frequency_Hz)
{
    SoundBufferImpl& b = *m_impl;
    if (!b.created)
        return false;
    b.Lock();
    // The cursor stays; only the step changes. The reported cursor goes on from where it was seen
    // (between the last callback's start and what the device took) at the new rate.
    if (!b.isVirtual && b.playing && b.blockFrames > 0) {
        const uint64_t now_us = GetTickUs();
        b.blockStartFrame = SeenFrame(b, now_us);
        // What is left of the block after the part already heard. A block of 85 frames from 1000
        // with 40 heard becomes one of 45 from 1040, so the new rate applies just to the rest and
        // the cursor does not jump.
        b.blockFrames = (b.frame + SoundBufferFrames - b.blockStartFrame) % SoundBufferFrames;
        b.blockStart_us = now_us;
    } else {
        b.blockStartFrame = b.frame;
        b.blockFrames = 0;
    }
    b.frequency = ClampFrequency(frequency_Hz);
    b.Unlock();
    return true;
}

uint32_t CSoundBuffer::GetFrequency() const { return m_impl->frequency; }

void CSoundBuffer::AdvanceFrames(uint64_t frames)
{
    if (m_impl->created && m_impl->isVirtual)
        PlayVirtual(*m_impl, frames);
}

void CSoundBuffer::AdvanceMs(double ms)
{
    if (m_impl->created && m_impl->isVirtual)
        PlayVirtualMs(*m_impl, ms);
}

void CSoundBuffer::SetTap(SoundTap tap) { m_impl->tap = std::move(tap); }

uint64_t CSoundBuffer::GetPlayedFrames() const
{
    m_impl->Lock();
    const uint64_t n = m_impl->playedFrames;
    m_impl->Unlock();
    return n;
}

uint64_t CSoundBuffer::GetDeviceFramesConsumed() const
{
    m_impl->Lock();
    // Virtual play does no resampling, so one buffer frame counts as one device frame.
    const uint64_t n = m_impl->isVirtual ? m_impl->playedFrames : m_impl->deviceFrames;
    m_impl->Unlock();
    return n;
}

uint32_t CSoundBuffer::GetDeviceRate() const
{
    return m_impl->isVirtual ? m_impl->frequency : m_impl->deviceRate;
}

// ---------------------------------------------------------------- click-sound player
namespace {

// A plain copyable record: copying it copies the pointer only. The player's table holds the
// lasting copy and its destructor frees the samples.
struct WavClip {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
};

struct WavPlayer {
    std::map<std::wstring, WavClip> clips;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec deviceSpec{};
    bool audioStarted = false;
    ~WavPlayer()
    {
        if (device)
            SDL_CloseAudioDevice(device);
        for (auto& [path, clip] : clips)
            SDL_FreeWAV(clip.data);
        if (audioStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

WavPlayer& Player()
{
    static WavPlayer player;
    return player;
}

constexpr Uint32 MaxWavBytes = 8u << 20;  // a click sound is short; longer files are refused

}  // namespace

bool PlayWavAsync(const std::wstring& path)
{
    if (g_virtualAudio)
        return true;
    WavPlayer& p = Player();
    auto it = p.clips.find(path);
    if (it == p.clips.end()) {
        if (!IsRegularFile(path))
            return false;
        WavClip clip;
        if (!SDL_LoadWAV(ToNativePath(path).c_str(), &clip.spec, &clip.data, &clip.length))
            return false;
        // The size is that of the loaded sample data, so the check can only come after loading.
        // The clip is not in the table yet and must be freed here.
        if (clip.length > MaxWavBytes) {
            SDL_FreeWAV(clip.data);
            return false;
        }
        it = p.clips.emplace(path, clip).first;
    }
    if (!p.audioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        p.audioStarted = true;
    }
    const SDL_AudioSpec& spec = it->second.spec;
    // One device serves all clips as long as their format matches. A clip with another rate,
    // sample format or channel count has it reopened, since queued bytes are played as they are.
    if (p.device &&
        (p.deviceSpec.freq != spec.freq || p.deviceSpec.format != spec.format ||
         p.deviceSpec.channels != spec.channels)) {
        SDL_CloseAudioDevice(p.device);
        p.device = 0;
    }
    if (!p.device) {
        SDL_AudioSpec want = spec;
        want.callback = nullptr;
        want.samples = 1024;
        p.device = SDL_OpenAudioDevice(nullptr, 0, &want, &p.deviceSpec, 0);
        if (!p.device)
            return false;
    }
    // Emptying the queue first is what cuts off a running sound; without it the clip would wait
    // for the earlier one to end.
    SDL_ClearQueuedAudio(p.device);
    SDL_QueueAudio(p.device, it->second.data, it->second.length);
    SDL_PauseAudioDevice(p.device, 0);
    return true;
}

// Drops what is still queued but leaves the device open, so the next clip of the same format
// starts without reopening it.
void StopWavPlayer()
{
    WavPlayer& p = Player();
    if (p.device)
        SDL_ClearQueuedAudio(p.device);
}
