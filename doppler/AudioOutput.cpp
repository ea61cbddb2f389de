/*
 * Keeps one looping sound buffer from Init to Shutdown and offers its filling, play state,
 * frequency, volume index and fill level. Init has to succeed before anything sounds: without a
 * buffer the play calls return early, though SetRate and SetVolumeIndex still store their values.
 * UpdateFillLevel compares WriteCursor with the play position, and Restart puts both at known
 * places so that this distance starts with a defined lead. Shutdown saves the volume index under
 * the key that Init reads.
 */
#include "doppler/AudioOutput.h"

#include "app/kit/Settings.h"
#include "doppler/DopplerView.h"
#include "platform/MessageBox.h"
#include "platform/SoundBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

const int AudioVolumeSteps[VolumeStepCount] = {0, 1, 2, 3, 5, 7, 10, 14, 25, 40, 80};
const wchar_t AudioErrorCaption[] = L"Audio System Error";

namespace {
constexpr int DefaultVolumeIndex = 2;  // factor 2: samples leave the model's scaling unchanged
constexpr int InitialRate_Hz = static_cast<int>(InitialPrf_Hz);  // one sound frame per pulse
constexpr int FillFoldLimit = 0x8000;             // a distance beyond this counts from the other side
constexpr int ToneValues = AudioBufferBytes / 2;  // 16-bit values of the whole buffer
}  // namespace

CAudioOutput::~CAudioOutput()
{
    // A buffer with OwnsBuffer false belongs to someone else, so its pointer is merely dropped.
    if (SoundBuffer && OwnsBuffer) {
        SoundBuffer->Release();
        delete SoundBuffer;
    }
    SoundBuffer = nullptr;
}

void CAudioOutput::ReportError(const wchar_t* text)
{
    std::wcsncpy(LastError, text, std::size(LastError) - 1);
    // wcsncpy adds no terminator when the text fills the count; a longer text is cut to 95
    // characters.
    LastError[std::size(LastError) - 1] = 0;
    if (ShowErrorBoxes)
        MessageBox(text, AudioErrorCaption, MB_ICONWARNING);
}

int CAudioOutput::Init()
{
    if (SoundBuffer) {
        ReportError(L"Audio Driver already Allocated");
        return LastInitResult = 1;
    }
    Created = 0;
    Playing = 0;
    Rate = InitialRate_Hz;
    auto* buffer = new CSoundBuffer();
    if (!buffer->Create(SoundBackend::Default, InitialRate_Hz)) {
        // The platform's reason goes to the log; the box says what the program always said.
        const std::string& detail = buffer->GetErrorText();
        if (!detail.empty())
            std::fprintf(stderr, "kyv: sound device: %s\n", detail.c_str());
        delete buffer;
        ReportError(L"Audio Driver Not Found");
        return LastInitResult = 3;
    }
    SoundBuffer = buffer;
    OwnsBuffer = true;
    Created = 1;
    static const int16_t silence[ToneValues] = {};
    WriteBuffer(0, silence, AudioBufferBytes);
    SoundBuffer->Stop();
    Playing = 0;

    VolumeIndex = DefaultVolumeIndex;
    IniReadInt("audiovol=", &VolumeIndex);
    VolumeIndex = std::clamp(VolumeIndex, 0, MaxStoredVolumeIndex);
    return LastInitResult = 0;
}

int CAudioOutput::WriteBuffer(int offset, const int16_t* data, int bytes)
{
    if (!Created || !SoundBuffer)
        return 1;
    if (bytes <= 0 || !data)
        return 1;
    bytes = std::min(bytes, AudioBufferBytes);
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A range that runs over the end comes back as two parts: offset 0x1F000 with 0x2000 bytes
    // gives 0x1000 bytes at the end and 0x1000 at the start.
    if (!SoundBuffer->Lock(static_cast<uint32_t>(offset & AudioBufferMask), static_cast<uint32_t>(bytes), &r1,
                           &n1, &r2, &n2))
        return 0;
    const auto* src = reinterpret_cast<const uint8_t*>(data);
    if (r1 && n1)
        std::copy(src, src + n1, static_cast<uint8_t*>(r1));
    if (r2 && n2)
        std::copy(src + n1, src + n1 + n2, static_cast<uint8_t*>(r2));
    return SoundBuffer->Unlock(r1, n1, r2, n2) ? 1 : 0;
}

void CAudioOutput::PlayTone(float amplitude, int f)
{
    if (!Created || !SoundBuffer || f < 10)
        return;
    SoundBuffer->SetCurrentPosition(0);
    SoundBuffer->Play(DSBPLAY_LOOPING);
    SoundBuffer->SetCurrentPosition(0);
    Playing = 1;
    static int16_t values[ToneValues];
    // The tone spans about 500 radians, or 80 cycles, unless the buffer ends first: f = 1000 gives
    // 1000 values 0.5 radian apart, then silence for the rest of the loop. The lower limit on f
    // also keeps this division from zero.
    const unsigned n = 1000000u / static_cast<unsigned>(f);
    for (int i = 0; i < ToneValues; ++i) {
        if (static_cast<unsigned>(i) < n) {
            const double v = std::sin(static_cast<double>(i) * f / 2000.0) * amplitude;
            values[i] = static_cast<int16_t>(static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)));
        } else {
            values[i] = 0;
        }
    }
    WriteBuffer(0, values, AudioBufferBytes);
}

void CAudioOutput::Restart()
{
    if (!Created || !SoundBuffer)
        return;
    SoundBuffer->Play(DSBPLAY_LOOPING);
    SoundBuffer->SetCurrentPosition(0);
    Playing = 1;
    SoundBuffer->SetCurrentPosition(0);
    // With the play position at 0, this is a lead of 2048 stereo frames.
    WriteCursor = RestartWriteCursor;
}

void CAudioOutput::Start()
{
    if (!Created || !SoundBuffer)
        return;
    SoundBuffer->Play(DSBPLAY_LOOPING);
    SoundBuffer->SetCurrentPosition(0);
    Playing = 1;
}

void CAudioOutput::Stop()
{
    if (!Created || !SoundBuffer)
        return;
    SoundBuffer->Stop();
    Playing = 0;
}

void CAudioOutput::SetRate(float prf_Hz)
{
    const float limited = std::isfinite(prf_Hz) ? std::clamp(prf_Hz, 0.0f, 1.0e6f) : 0.0f;
    // Rate keeps the PRF even where the buffer cannot follow: 25000 is stored as 25000, while the
    // buffer is set to 20000.
    Rate = static_cast<int>(limited);
    if (!Created || !SoundBuffer)
        return;
    SoundBuffer->SetFrequency(
        static_cast<uint32_t>(std::clamp(Rate, MinBufferFrequency_Hz, MaxBufferFrequency_Hz)));
}

int CAudioOutput::GetPlayPosition()
{
    if (!Created || !SoundBuffer)
        return PlayCursor;
    uint32_t play = 0;
    if (SoundBuffer->GetCurrentPosition(&play, nullptr))
        PlayCursor = static_cast<int>(play & AudioBufferMask);
    return PlayCursor;
}

int CAudioOutput::FoldFill(int writeCursor, int playCursor)
{
    // The mask counts a negative difference round the loop: write 0x100 and play 0x1FF00 give
    // 0x200. A distance of 0x1F000 is folded to 0x1000.
    const int d = (writeCursor - playCursor) & AudioBufferMask;
    return d > FillFoldLimit ? AudioBufferBytes - d : d;
}

int CAudioOutput::UpdateFillLevel()
{
    FillLevel = FoldFill(WriteCursor, GetPlayPosition());
    return FillLevel;
}

void CAudioOutput::SetVolumeIndex(int index)
{
    VolumeIndex = std::clamp(index, 0, VolumeStepCount - 1);
    // Index and factor have to change together: index 7 gives factor 14, and a request for 12 is
    // held at index 10, factor 80.
    VolumeFactor = AudioVolumeSteps[VolumeIndex];
}

void CAudioOutput::Shutdown()
{
    if (SoundBuffer) {
        if (OwnsBuffer) {
            SoundBuffer->Release();
            delete SoundBuffer;
        }
        SoundBuffer = nullptr;
    }
    Created = 0;
    Playing = 0;
    IniWriteInt("audiovol=", VolumeIndex);
}
