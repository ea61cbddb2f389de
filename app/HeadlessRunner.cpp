// The headless runner: start-up, commands, normal ticks and the result files.

#include "app/HeadlessRunner.h"

#include "anatomy/Img.h"
#include "app/ChildView.h"
#include "app/KyvApp.h"
#include "app/MainFrame.h"
#include "app/kit/Globals.h"
#include "model/CompartmentNames.h"
#include "platform/Files.h"
#include "platform/SoundBuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace {

// Play time of the virtual sound device per tick, ms.
constexpr double TickAudio_ms = 50.0;
// Start-up ticks run at most before giving up (the protocol needs four).
constexpr int MaxStartupTicks = 16;
// Normal ticks over which the compartment averages are taken.
constexpr int AverageTicks = 100;
// Ticks a --drag takes from press to release (one move before each tick in between).
constexpr int DragTicks = 4;
// Client sizes --resize accepts, px.
constexpr int MinClientSize_px = 64, MaxClientSize_px = 8192;

constexpr const char* UsageText =
    "usage: kyv-headless [options]\n"
    "  --size WxH          client size (default 1920x1080)\n"
    "  --seed N            seed of the random generator (default: the time)\n"
    "  --cmd STRING        command run once start-up is over (repeatable, in order)\n"
    "  --at TICK:STRING    command run just before normal tick TICK (from 1; repeatable)\n"
    "  --ticks N           normal ticks after start-up (default 100)\n"
    "  --png FILE          the client area as a PNG at the end\n"
    "  --wav FILE          the played sound as 16-bit stereo WAV (FILE.1, ... on a frequency change)\n"
    "  --values FILE       key=value dump of model, compartments and Doppler readouts at the end\n"
    "  --trace FILE        one line per normal tick: tick, model seconds, steps, channel-1 velocity\n"
    "  --startup-cmd TICK:STRING  command sent just before start-up tick TICK (1..4); it is ignored\n"
    "  --splash-click TICK        a left click just before start-up tick TICK\n"
    "  --click TICK:X,Y           a left click at client point (X, Y) just before normal tick TICK\n"
    "  --move TICK:X,Y            a mouse move to (X, Y) just before normal tick TICK\n"
    "  --wheel TICK:X,Y,N         a move to (X, Y) and N wheel notches (negative: towards the user)\n"
    "  --drag TICK:X1,Y1:X2,Y2    left press at (X1, Y1) before tick TICK, moves before the next ticks,\n"
    "                             release at (X2, Y2) before tick TICK+4\n"
    "  --resize TICK:WxH          the client resized to WxH before tick TICK (size and paint handling)\n"
    "  --tap TICK:X,Y             a one-finger touch down and up at (X, Y) before tick TICK, through\n"
    "                             the touch frames and the mouse messages a touch produces\n";

// Reads a whole number of type T from text; false when there is none, when anything follows it,
// and (with *why set) when it lies beyond T's range.
template<typename T>
bool ParseWholeNumber(std::string_view text, T* out, std::string* why)
{
    // from_chars takes neither leading blanks nor a "+", and a "-" only for a signed T, so "-1" is
    // refused as a seed. It also leaves *out unchanged when it fails.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    if (r.ec == std::errc::result_out_of_range)
        *why = "a number beyond the range of " + std::string(std::is_signed_v<T> ? "int" : "the seed");
    // The end pointer must reach the end of the text: "12x" parses as 12 but stops at the "x" and
    // is refused.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Reads text as int numbers with one separator character between each two ("1:2,3" with ":,");
// false for a missing or malformed number, a number beyond the int range (*why set) or a rest.
bool ParseIntFields(std::string_view text, std::string_view separators, std::initializer_list<int*> out,
                    std::string* why)
{
    // k is the index of the separator that ends the current field. For "1:2,3" with ":," the
    // fields are cut at the ":", at the "," and at the end of the text.
    size_t k = 0;
    for (int* field : out) {
        // The last field has no separator and takes everything left, so in "1:2,3,4" it is "3,4"
        // and fails as a number. Fields read before a failure keep their new values; callers
        // therefore parse into locals.
        const size_t end = k < separators.size() ? text.find(separators[k]) : text.size();
        if (end == std::string_view::npos || !ParseWholeNumber(text.substr(0, end), field, why))
            return false;
        // After the last field end equals the text's size, and removing end + 1 characters would
        // go beyond the view; the minimum prevents that.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++k;
    }
    return true;
}

// "bad OPTION VALUE", with the reason when a number was out of range, and the expected form.
std::string BadOption(const std::string& option, const char* value, const std::string& why, const char* form)
{
    // Example: "bad --click 0:5,5 (TICK:X,Y)". The reason is left out when why is empty, as for a
    // wrong form or a tick below 1.
    return "bad " + option + " " + value + (why.empty() ? "" : ": " + why) + " (" + form + ")";
}

bool ParseTickAndText(const std::string& arg, int* tick, std::wstring* text, std::string* why)
{
    // Only the first colon separates, so the command may contain further colons. "3:" is accepted
    // and gives tick 3 with an empty command.
    const size_t colon = arg.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    int t = 0;
    if (!ParseWholeNumber(std::string_view(arg).substr(0, colon), &t, why) || t < 1)
        return false;
    *tick = t;
    *text = Utf8ToWide(arg.substr(colon + 1));
    return true;
}

// Accepts 0 as well, in spite of its name; a caller that needs at least 1 tests for that itself,
// as --splash-click does.
bool ParsePositive(const char* text, long max, int* out)
{
    char* end = nullptr;
    // A number beyond the range of long comes back as its largest or smallest value, which the
    // range test below refuses.
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != 0 || v < 0 || v > max)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------- sound file

// Records everything the virtual device plays as 16-bit stereo WAV files; a
// change of the buffer frequency starts the next file.
class WavRecorder {
public:
    explicit WavRecorder(std::string path)
        : m_basePath(std::move(path))
    { }
    // Finishes the header and closes the file also on the early returns of RunHeadless.
    ~WavRecorder() { Close(); }

    // frames holds interleaved left and right samples, so one frame is four bytes. The first file
    // is opened here, on the first sound, because the frequency is not known earlier.
    void Add(const int16_t* frames, size_t frameCount, uint32_t frequency_Hz)
    {
        if (!m_file || frequency_Hz != m_frequency) {
            Close();
            Open(frequency_Hz);
        }
        if (m_file) {
            std::fwrite(frames, sizeof(int16_t) * 2, frameCount, m_file);
            // Counts the frames of the current file; WriteHeader derives the data length from it.
            m_frames += frameCount;
        }
    }

    // The samples are already on disk; what is missing is their length, so the header is written a
    // second time over the first. A repeated call finds no file and does nothing.
    void Close()
    {
        if (!m_file)
            return;
        WriteHeader();
        std::fclose(m_file);
        m_file = nullptr;
    }

    // Makes sure the first file exists even when nothing was played.
    void EnsureFile(uint32_t frequency_Hz)
    {
        // The file count tells "never opened" from "opened and closed again"; testing m_file alone
        // would start an extra file in the second case.
        if (!m_file && m_fileCount == 0)
            Open(frequency_Hz);
    }

private:
    // The first file gets the given name, later ones a suffix: out.wav, out.wav.1, out.wav.2.
    void Open(uint32_t frequency_Hz)
    {
        std::string path = m_basePath;
        if (m_fileCount > 0)
            path.append(".").append(std::to_string(m_fileCount));
        ++m_fileCount;
        m_file = std::fopen(path.c_str(), "wb");
        // Frequency and frame count must be set before WriteHeader, which reads both. This first
        // header states a length of 0 and reserves the 44 bytes in front of the samples.
        m_frequency = frequency_Hz;
        m_frames = 0;
        if (m_file)
            WriteHeader();
    }

    // WAV numbers are little-endian; writing them byte by byte keeps the header independent of the
    // host's byte order.
    static void Put32(unsigned char* p, uint32_t v)
    {
        p[0] = v & 0xff;
        p[1] = (v >> 8) & 0xff;
        p[2] = (v >> 16) & 0xff;
        p[3] = (v >> 24) & 0xff;
    }
    static void Put16(unsigned char* p, uint16_t v)
    {
        p[0] = v & 0xff;
        p[1] = (v >> 8) & 0xff;
    }

    void WriteHeader()
    {
        unsigned char h[44] = {};
        // Two channels of two bytes each: 1000 frames are 4000 bytes.
        const uint32_t dataBytes = static_cast<uint32_t>(m_frames * 4);
        std::memcpy(h, "RIFF", 4);
        // The RIFF length counts everything after its own field: the 44 header bytes less the
        // first 8, plus the data.
        Put32(h + 4, 36 + dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        Put16(h + 20, 1);  // PCM
        Put16(h + 22, 2);  // stereo
        Put32(h + 24, m_frequency);
        Put32(h + 28, m_frequency * 4);  // bytes per second
        Put16(h + 32, 4);                // block align
        Put16(h + 34, 16);               // bits
        std::memcpy(h + 36, "data", 4);
        Put32(h + 40, dataBytes);
        // Remembered because the header is written at the start of the file whatever the current
        // position is.
        const long pos = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof(h), m_file);
        // On the first call pos is 0 and the position stays at 44, where the samples begin. Once
        // samples exist it goes back behind them.
        if (pos > 44)
            std::fseek(m_file, pos, SEEK_SET);
    }

    std::string m_basePath;
    std::FILE* m_file = nullptr;
    uint32_t m_frequency = 0;
    uint64_t m_frames = 0;
    int m_fileCount = 0;
};

// ---------------------------------------------------------------- values

// Running statistics of the compartment values over the last normal ticks.
struct CompartmentAverages {
    // Sums, not averages, until WriteCompartments divides them by samples.
    double pressure[CompartmentCount] = {};
    double flow[CompartmentCount] = {};
    double meanVelocity[CompartmentCount] = {};
    double peakVelocity[CompartmentCount] = {};
    float peakMin[CompartmentCount] = {};
    float peakMax[CompartmentCount] = {};
    int samples = 0;

    void Add(const CCirculationModel& m)
    {
        for (int i = 0; i < CompartmentCount; ++i) {
            pressure[i] += m.Pressure[i];
            flow[i] += m.Flow[i];
            meanVelocity[i] += m.MeanVelocity[i];
            peakVelocity[i] += m.PeakVelocity[i];
            // The first sample sets both limits. Compared with the initial zeros, peaks between 40
            // and 60 would give a minimum of 0.
            if (samples == 0 || m.PeakVelocity[i] < peakMin[i])
                peakMin[i] = m.PeakVelocity[i];
            if (samples == 0 || m.PeakVelocity[i] > peakMax[i])
                peakMax[i] = m.PeakVelocity[i];
        }
        // Counted after the loop, because every compartment of the first sample must still see 0
        // above.
        ++samples;
    }
};

// Six significant digits without an exponent: 0.0000123 first becomes "1.23e-05" and is then
// printed as "0.000012"; 1234567 becomes "1234567.000000". The largest float needs under 50
// characters in this form and fits the buffer.
std::string Number(double v)
{
    // Fixed spellings, because printf may write these values differently from one platform to
    // another, for example with a sign before nan.
    if (!std::isfinite(v))
        return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.6g", v);
    // Plain decimal: no exponent.
    if (std::strchr(buf, 'e'))
        std::snprintf(buf, sizeof(buf), "%.6f", v);
    return buf;
}

// Prefers the command name and falls back to the display name; with neither, the line in the dump
// has an empty value.
std::string CompartmentName(int i)
{
    const wchar_t* command = GetCompartmentCommandName(i);
    if (command && *command)
        return WideToUtf8(command);
    const wchar_t* display = GetCompartmentDisplayName(i);
    return display ? WideToUtf8(display) : std::string();
}

void WriteModelScalars(std::ostream& out, const CCirculationModel& m)
{
// The member's name is also the key in the file: renaming a member of the model changes the output
// that readers of the dump rely on.
#define KYV_SCALAR(name) out << #name "=" << Number(m.name) << "\n"
    KYV_SCALAR(HeartRate);
    KYV_SCALAR(BaseRate);
    KYV_SCALAR(MeanAbp);
    KYV_SCALAR(SystolicAbp);
    KYV_SCALAR(DiastolicAbp);
    KYV_SCALAR(CardiacOutput);
    KYV_SCALAR(ModelSeconds);
    KYV_SCALAR(EndTidalCO2);
    KYV_SCALAR(PaCO2);
    KYV_SCALAR(Icp);
    KYV_SCALAR(CsfVolume);
    KYV_SCALAR(CsfOutflowPressure);
    KYV_SCALAR(LvVolume);
    KYV_SCALAR(LvPressure);
    KYV_SCALAR(LaPressure);
    KYV_SCALAR(AorticFlow);
    KYV_SCALAR(MitralFlow);
    KYV_SCALAR(MapSetpoint);
    KYV_SCALAR(TprFactor);
    KYV_SCALAR(RespRate);
    KYV_SCALAR(Age);
    KYV_SCALAR(StopFlag);
    KYV_SCALAR(FastMode);
    KYV_SCALAR(TurboMode);
    KYV_SCALAR(SettleRun);
    KYV_SCALAR(TrendSkipCount);
    KYV_SCALAR(StepsPerTick);
    KYV_SCALAR(LastStepCount);
    KYV_SCALAR(SoundFillLevel);
    KYV_SCALAR(PageRefresh);
    KYV_SCALAR(ReadoutRefresh);
    KYV_SCALAR(SkipRequest);
    KYV_SCALAR(LegCuffOn);
    KYV_SCALAR(Posture);
#undef KYV_SCALAR
    for (int k = 0; k < RcbfCount; ++k)
        out << "RcbfFlow[" << k << "]=" << Number(m.RcbfFlow[k]) << "\n";
}

void WriteCompartments(std::ostream& out, const CCirculationModel& m, const CompartmentAverages& avg)
{
    // Without samples, as after --ticks 0, the divisor is 1, so the averages print as 0 and not as
    // nan.
    const double n = avg.samples > 0 ? avg.samples : 1;
    for (int i = 0; i < CompartmentCount; ++i) {
        out << "Name[" << i << "]=" << CompartmentName(i) << "\n";
        out << "Pressure[" << i << "]=" << Number(m.Pressure[i]) << "\n";
        out << "Flow[" << i << "]=" << Number(m.Flow[i]) << "\n";
        out << "Volume[" << i << "]=" << Number(m.Volume[i]) << "\n";
        out << "MeanVelocity[" << i << "]=" << Number(m.MeanVelocity[i]) << "\n";
        out << "PeakVelocity[" << i << "]=" << Number(m.PeakVelocity[i]) << "\n";
        out << "Stenosis[" << i << "]=" << Number(m.Stenosis[i]) << "\n";
        out << "PressureAvg[" << i << "]=" << Number(avg.pressure[i] / n) << "\n";
        out << "FlowAvg[" << i << "]=" << Number(avg.flow[i] / n) << "\n";
        out << "MeanVelocityAvg[" << i << "]=" << Number(avg.meanVelocity[i] / n) << "\n";
        out << "PeakVelocityAvg[" << i << "]=" << Number(avg.peakVelocity[i] / n) << "\n";
        // Limits over the averaging ticks, so they are not divided; they stay 0 when no sample was
        // taken.
        out << "PeakVelocityMin[" << i << "]=" << Number(avg.peakMin[i]) << "\n";
        out << "PeakVelocityMax[" << i << "]=" << Number(avg.peakMax[i]) << "\n";
    }
}

// The envelope is passed in because the Doppler view holds it, not the channel. The heart rate is
// the model's and therefore the same under both channel names.
void WriteChannel(std::ostream& out, const char* name, const CDopplerChannel& ch, float envelope,
                  const CCirculationModel& m)
{
    out << name << ".Envelope=" << Number(envelope) << "\n";
    out << name << ".EnvelopeMean=" << Number(ch.BeatMean) << "\n";
    out << name << ".EnvelopePeak=" << Number(ch.BeatPeak) << "\n";
    out << name << ".PI=" << Number(ch.BeatPi) << "\n";
    out << name << ".HeartRate=" << Number(m.HeartRate) << "\n";
    out << name << ".DominantCompartment=" << ch.DominantCompartment << "\n";
    out << name << ".HitCount=" << ch.HitList.HitCount << "\n";
}

// The diagram panel: geometry, selections, the open menu and each indicator group's state.
void WriteDiagramValues(std::ostream& out, const CACmd& d)
{
    out << "Diagram.Left=" << d.Left << "\n";
    out << "Diagram.Top=" << d.Top << "\n";
    out << "Diagram.Bottom=" << d.Bottom << "\n";
    out << "Diagram.Zoom=" << Number(d.Zoom) << "\n";
    out << "Diagram.ScrollOffset=" << d.ScrollOffset << "\n";
    out << "Diagram.DefinitionsLoaded=" << d.DefinitionsLoaded << "\n";
    out << "Diagram.IndicatorsOn=" << d.IndicatorsOn << "\n";
    out << "Diagram.RightSelection=" << d.RightSelection << "\n";
    out << "Diagram.LeftSelection=" << d.LeftSelection << "\n";
    out << "Diagram.MenuItem=" << d.MenuItem << "\n";
    out << "Diagram.MenuDrawn=" << d.MenuDrawn << "\n";
    out << "Diagram.Markers=" << (g_pActiveImg ? g_pActiveImg->MarkerCount : 0) << "\n";
    // Without an active view these three lines are missing altogether, while the marker count
    // above is then written as 0.
    if (const CImg* img = g_pActiveImg) {
        out << "Design.Open=" << img->DesignOpen << "\n";
        out << "Design.Mode=" << img->DesignMode << "\n";
        out << "Design.SelectedPoint=" << img->SelectedPoint << "\n";
    }
    // The index in the key is the group's compartment, not its place in the list, so the keys do
    // not shift when groups are reordered.
    for (int g = 0; g < d.GroupCount(); ++g)
        out << "Diagram.State[" << d.Group(g).Compartment << "]=" << d.ShownState(g) << "\n";
}

void WriteFrameValues(std::ostream& out, CChildView& view, int firstPaintTick, int startupTicks)
{
    out << "ToolSet=" << view.m_toolShownSet << "\n";
    out << "ActiveView=" << (g_pActiveImg ? WideToUtf8(g_pActiveImg->ViewCode()) : std::string()) << "\n";
    out << "LeftView=" << WideToUtf8(view.m_imgLeft.ViewCode()) << "\n";
    out << "RightView=" << WideToUtf8(view.m_imgRight.ViewCode()) << "\n";
    out << "Frame.StartupTicks=" << startupTicks << "\n";
    // 0 means that drawing was not seen enabled after any normal tick.
    out << "Frame.FirstPaintTick=" << firstPaintTick << "\n";
    out << "Frame.DrawingEnabled=" << g_DrawingEnabled << "\n";
    out << "Frame.ViewsReady=" << g_ViewsReady << "\n";
    out << "Frame.LayoutId=" << g_LayoutId << "\n";
    out << "Frame.TickCount=" << view.m_tickCount << "\n";
    out << "Frame.CurrentPage=" << WideToUtf8(view.m_ebook.CurrentPageName) << "\n";
    out << "Frame.LastPageIndex=" << view.m_ebook.LastIndex << "\n";
    out << "Frame.DopplerShown=" << view.m_dopplerView.DopplerShown << "\n";
    out << "Frame.TrendShown=" << view.m_trd.Shown << "\n";
    out << "Frame.DiagramShown=" << view.m_acmd.Shown << "\n";
    WriteDiagramValues(out, view.m_acmd);
    out << "Emboli.Count=" << view.m_emb.EmbolusCount << "\n";
    out << "Emboli.RawShown=" << view.m_emb.RawShown << "\n";
}

// The Doppler panel's settings; the depth is the listened channel's.
void WriteDopplerSettings(std::ostream& out, const CChildView& view)
{
    const CDopplerView& d = view.m_dopplerView;
    // The same choice as the tick makes when it sets the baseline: channel 2 only in the dual
    // display with side 1 active, otherwise channel 1.
    const CDopplerChannel& listened =
        (d.DualDisplay && d.ActiveSide == 1) ? view.m_channel2 : view.m_channel1;
    out << "Doppler.Depth=" << Number(listened.Depth) << "\n";
    out << "Doppler.Gate=" << Number(d.SampleVolumeLength) << "\n";  // what the Gate button shows
    out << "Doppler.Prf=" << Number(d.Prf) << "\n";
    out << "Doppler.Gain=" << d.GainDecibels() << "\n";
    out << "Doppler.Power=" << Number(d.TransmitPower) << "\n";
    out << "Doppler.DisplayMode=" << d.DisplayMode << "\n";
}

// The protocol results of the trend monitor (first side) with their valid flags.
void WriteTrendValues(std::ostream& out, const CTrd& trd)
{
    // Each result is written whether it is valid or not; a reader must look at the matching Valid
    // line before using the number.
    out << "Trend.VmrResult=" << Number(trd.VmrResult[0]) << "\n";
    out << "Trend.VmrValid=" << trd.VmrValid << "\n";
    out << "Trend.BhiResult=" << Number(trd.BhiResult[0]) << "\n";
    out << "Trend.BhiValid=" << trd.BhiValid << "\n";
    out << "Trend.CarResult=" << Number(trd.CarResult[0]) << "\n";
    out << "Trend.CarValid=" << trd.CarValid << "\n";
    out << "Trend.RorResult=" << Number(trd.RorResult[0]) << "\n";
    out << "Trend.RorValid=" << trd.RorValid << "\n";
    out << "Trend.PviResult=" << Number(trd.PviResult) << "\n";
    out << "Trend.PviValid=" << trd.PviValid << "\n";
}

// Returns false when the file cannot be opened or the stream has failed by the end. It reads the
// live view, so it has to run before ExitInstance.
bool WriteValues(const std::string& path, CChildView& view, const CompartmentAverages& avg,
                 int firstPaintTick, int startupTicks)
{
    std::ofstream out(path);
    if (!out)
        return false;
    const CCirculationModel& m = view.m_model;
    WriteModelScalars(out, m);
    WriteCompartments(out, m, avg);
    WriteChannel(out, "Channel1", view.m_channel1, view.m_dopplerView.EnvelopeVelocity1, m);
    WriteChannel(out, "Channel2", view.m_channel2, view.m_dopplerView.EnvelopeVelocity2, m);
    WriteFrameValues(out, view, firstPaintTick, startupTicks);
    WriteDopplerSettings(out, view);
    WriteTrendValues(out, view.m_trd);
    return static_cast<bool>(out);
}

void RunCommand(CChildView& view, const std::wstring& command) { view.ExecuteCommand(command.c_str()); }

}  // namespace

namespace {

// Mouse input as the window delivers it: set-cursor and move before a click.
void RunMouseAction(CChildView& view, const HeadlessOptions::MouseAction& a)
{
    const CPoint p(a.x, a.y);
    view.OnSetCursor();
    view.OnMouseMove(0, p);
    switch (a.kind) {
    case HeadlessOptions::MouseKind::Click:
        view.OnLButtonDown(MK_LBUTTON, p);
        view.OnLButtonUp(0, p);
        break;
    case HeadlessOptions::MouseKind::Wheel:
        // Clamped before the multiplication because the delta travels as a short: 100 notches give
        // 12000, while 300 would give 36000 and overflow it.
        view.OnMouseWheel(0, static_cast<short>(std::clamp(a.notches, -100, 100) * WHEEL_DELTA), p);
        break;
    case HeadlessOptions::MouseKind::Move: break;
    }
}

// The part of a drag due before normal tick t: the press, a move, or the release.
void RunDragStep(CChildView& view, const HeadlessOptions::DragAction& a, int t)
{
    // Steps 0 to 4 fall on ticks TICK to TICK+4. A drag that starts less than four ticks before
    // the end of the run does not reach its release.
    const int step = t - a.tick;
    if (step < 0 || step > DragTicks)
        return;
    // Multiplies before dividing, so the integer division loses less than a pixel and the last
    // step lands exactly on the end point: from 10 to 20 the steps are 10, 12, 15, 17, 20.
    const CPoint p(a.x1 + (a.x2 - a.x1) * step / DragTicks, a.y1 + (a.y2 - a.y1) * step / DragTicks);
    view.OnSetCursor();
    // The move of step 0 comes before the press and so reports no button; the one of the last step
    // comes before the release and still reports it.
    view.OnMouseMove(step == 0 ? 0 : MK_LBUTTON, p);
    if (step == 0)
        view.OnLButtonDown(MK_LBUTTON, p);
    else if (step == DragTicks)
        view.OnLButtonUp(0, p);
}

// A tap as the window delivers it: the finger down and up, each as the frame of the
// touch and the mouse messages the touch produces. The finger lands on the pixel's centre.
void RunTap(CMainWindow& window, const HeadlessOptions::TapAction& a)
{
    // Down and up carry the same finger number, so that they belong to one touch.
    constexpr long long TapFinger = 1;
    const CRect client = window.GetClientRect();
    // Touch positions are fractions of the client area. The half pixel keeps rounding from moving
    // the touch to a neighbouring pixel, and the minimum of 1 avoids a division by zero for an
    // empty client.
    const float x01 = (static_cast<float>(a.x) + 0.5f) / static_cast<float>(std::max(1, client.Width()));
    const float y01 = (static_cast<float>(a.y) + 0.5f) / static_cast<float>(std::max(1, client.Height()));
    window.InjectFinger(InjectedInput::FingerDown, TapFinger, x01, y01);
    // Pumped between the two events, so the touch-down is handled before the release is injected.
    window.PumpOnce(0);
    window.InjectFinger(InjectedInput::FingerUp, TapFinger, x01, y01);
    window.PumpOnce(0);
}

}  // namespace

// Stops at the first bad option with *error set; options read before it are already stored, so *o
// must not be used after a failure.
bool ParseHeadlessOptions(int argc, char** argv, HeadlessOptions* o, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, and the loop's own step then reaches the next option. The value
        // is taken as it stands, even if it looks like an option: "--png --wav" writes to a file
        // named "--wav".
        auto value = [&](const char** out) -> bool {
            if (i + 1 >= argc) {
                *error = "missing value after " + arg;
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // Parsing goes on after the help option, so a bad option behind it is still reported as an
        // error.
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--size") {
            if (!value(&v))
                return false;
            int w = 0, h = 0;
            std::string why;
            if (!ParseIntFields(v, "x", {&w, &h}, &why) || w < 64 || h < 64 || w > 8192 || h > 8192) {
                *error = BadOption(arg, v, why, "WxH, 64..8192");
                return false;
            }
            o->width = w;
            o->height = h;
        } else if (arg == "--seed") {
            if (!value(&v))
                return false;
            std::string why;
            if (!ParseWholeNumber(std::string_view(v), &o->seed, &why)) {
                *error = BadOption(arg, v, why, "0..18446744073709551615");
                return false;
            }
            // Needed because 0 is a valid seed and cannot stand for "none given".
            o->seedGiven = true;
        } else if (arg == "--cmd") {
            if (!value(&v))
                return false;
            o->commands.push_back(Utf8ToWide(v));
        } else if (arg == "--at" || arg == "--startup-cmd") {
            if (!value(&v))
                return false;
            int tick = 0;
            std::wstring text;
            std::string why;
            // There is no upper limit on the tick: a command for a tick that the run does not
            // reach is simply not run.
            if (!ParseTickAndText(v, &tick, &text, &why)) {
                *error = BadOption(arg, v, why, "TICK:STRING, TICK from 1");
                return false;
            }
            (arg == "--at" ? o->atCommands : o->startupCommands).emplace_back(tick, text);
        } else if (arg == "--click" || arg == "--move" || arg == "--wheel") {
            if (!value(&v))
                return false;
            HeadlessOptions::MouseAction a;
            a.kind = arg == "--click" ? HeadlessOptions::MouseKind::Click
                : arg == "--move"     ? HeadlessOptions::MouseKind::Move
                                      : HeadlessOptions::MouseKind::Wheel;
            const bool wheel = a.kind == HeadlessOptions::MouseKind::Wheel;
            std::string why;
            // The separators must match the order of the fields: "5:10,20,-3" is read as tick 5,
            // point (10, 20) and -3 notches, which the usage text defines as towards the user.
            const bool read = wheel ? ParseIntFields(v, ":,,", {&a.tick, &a.x, &a.y, &a.notches}, &why)
                                    : ParseIntFields(v, ":,", {&a.tick, &a.x, &a.y}, &why);
            if (!read || a.tick < 1) {
                *error = BadOption(arg, v, why, wheel ? "TICK:X,Y,N" : "TICK:X,Y");
                return false;
            }
            o->mouseActions.push_back(a);
        } else if (arg == "--tap") {
            if (!value(&v))
                return false;
            HeadlessOptions::TapAction a;
            char tail = 0;
            // The %c catches a rest: "3:10,20" converts three fields, "3:10,20x" four, and only
            // exactly three are accepted.
            if (std::sscanf(v, "%d:%d,%d%c", &a.tick, &a.x, &a.y, &tail) != 3 || a.tick < 1) {
                *error = "bad --tap " + std::string(v) + " (TICK:X,Y)";
                return false;
            }
            o->tapActions.push_back(a);
        } else if (arg == "--drag") {
            if (!value(&v))
                return false;
            HeadlessOptions::DragAction a;
            std::string why;
            if (!ParseIntFields(v, ":,:,", {&a.tick, &a.x1, &a.y1, &a.x2, &a.y2}, &why) || a.tick < 1) {
                *error = BadOption(arg, v, why, "TICK:X1,Y1:X2,Y2");
                return false;
            }
            o->dragActions.push_back(a);
        } else if (arg == "--resize") {
            if (!value(&v))
                return false;
            HeadlessOptions::ResizeAction a;
            std::string why;
            if (!ParseIntFields(v, ":x", {&a.tick, &a.width, &a.height}, &why) || a.tick < 1 ||
                a.width < MinClientSize_px || a.height < MinClientSize_px || a.width > MaxClientSize_px ||
                a.height > MaxClientSize_px) {
                *error = BadOption(arg, v, why, "TICK:WxH, 64..8192");
                return false;
            }
            o->resizeActions.push_back(a);
        } else if (arg == "--splash-click") {
            if (!value(&v))
                return false;
            // The upper limit is the most start-up ticks that RunHeadless runs; 0 passes the first
            // test and is refused by the second.
            if (!ParsePositive(v, MaxStartupTicks, &o->splashClickTick) || o->splashClickTick < 1) {
                *error = std::string("bad --splash-click ") + v;
                return false;
            }
        } else if (arg == "--ticks") {
            if (!value(&v))
                return false;
            // 0 is allowed: the run then consists of start-up, the --cmd commands and the result
            // files.
            if (!ParsePositive(v, 100000000, &o->ticks)) {
                *error = std::string("bad --ticks ") + v;
                return false;
            }
        } else if (arg == "--png") {
            if (!value(&v))
                return false;
            o->pngPath = v;
        } else if (arg == "--wav") {
            if (!value(&v))
                return false;
            o->wavPath = v;
        } else if (arg == "--values") {
            if (!value(&v))
                return false;
            o->valuesPath = v;
        } else if (arg == "--trace") {
            if (!value(&v))
                return false;
            o->tracePath = v;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

// Returns 0 on success, 1 when start-up or a PNG or values file fails, and 2 for bad options. The
// order is fixed: sound tap, seed, application start, start-up ticks, --cmd commands, normal
// ticks, result files, and only then the shutdown.
int RunHeadless(int argc, char** argv)
{
    HeadlessOptions opt;
    std::string error;
    if (!ParseHeadlessOptions(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "kyv-headless: %s\n%s", error.c_str(), UsageText);
        return 2;
    }
    if (opt.help) {
        std::fputs(UsageText, stdout);
        return 0;
    }

    std::unique_ptr<WavRecorder> wav;
    if (!opt.wavPath.empty()) {
        wav = std::make_unique<WavRecorder>(opt.wavPath);
        WavRecorder* recorder = wav.get();
        // The tap keeps a bare pointer to the recorder, so each way out of this function removes
        // the tap before wav is destroyed.
        SetVirtualAudioTap([recorder](const int16_t* frames, size_t count, uint32_t frequency_Hz) {
            recorder->Add(frames, count, frequency_Hz);
        });
    }
    // Set ahead of InitInstance so that it is in place before any start-up code runs.
    if (opt.seedGiven)
        g_StartupSeed = static_cast<long long>(opt.seed);

    KyvStartOptions start;
    start.headless = true;
    start.clientSize = CSize(opt.width, opt.height);
    if (!theApp.InitInstance(start)) {
        theApp.ExitInstance();
        SetVirtualAudioTap(nullptr);
        return 1;
    }
    CMainFrame& frame = *theApp.MainFrame();
    CMainWindow& window = frame.Window();
    CChildView& view = frame.View();
    // From here a tick happens only when FireTimer is called, so the number of ticks does not
    // depend on how fast the machine is.
    window.SetManualTimers(true);

    // One tick of the run: 50 ms of sound are played first, then the timer handler runs. 20 ticks
    // therefore make one second of sound.
    auto tick = [&]() {
        VirtualAudioAdvanceMs(TickAudio_ms);
        window.FireTimer(MainTimerId);
    };

    // Start-up: the countdown runs down to 0 (phase 1, the splash wait, phase 2).
    int startupTicks = 0;
    // OnTimer lowers the countdown and runs phase 2 in the tick that brings it to 0, so start-up
    // is complete when this loop ends normally. The limit ends a run whose countdown gets stuck.
    while (view.m_startupCountdown != 0 && startupTicks < MaxStartupTicks) {
        // Ticks are counted from 1 in the options, so a command for tick 1 is sent before the
        // first timer call.
        const int next = startupTicks + 1;
        for (const auto& [at, text] : opt.startupCommands)
            if (at == next)
                RunCommand(view, text);
        if (opt.splashClickTick == next) {
            const CPoint centre(opt.width / 2, opt.height / 2);
            view.OnLButtonDown(MK_LBUTTON, centre);
            view.OnLButtonUp(0, centre);
        }
        tick();
        startupTicks = next;
    }
    if (view.m_startupCountdown != 0) {
        std::fprintf(stderr, "kyv-headless: start-up did not finish\n");
        theApp.ExitInstance();
        SetVirtualAudioTap(nullptr);
        return 1;
    }

    // Sent after phase 2 and before the first normal tick, which is therefore the first one to
    // serve the requests they leave.
    for (const std::wstring& c : opt.commands)
        RunCommand(view, c);

    std::ofstream trace;
    if (!opt.tracePath.empty())
        trace.open(opt.tracePath);

    CompartmentAverages averages;
    // With 250 ticks the averages cover 151 to 250, that is 100 samples. With 30 ticks the start
    // is -69 and every tick counts.
    const int averageFrom = opt.ticks - AverageTicks + 1;
    int firstPaintTick = 0;
    // Before each tick the input goes out by kind: commands, resizes, mouse, drags, taps. Actions
    // of one kind for the same tick keep their order on the command line; the order between kinds
    // is lost.
    for (int t = 1; t <= opt.ticks; ++t) {
        for (const auto& [at, text] : opt.atCommands)
            if (at == t)
                RunCommand(view, text);
        for (const HeadlessOptions::ResizeAction& a : opt.resizeActions)
            if (a.tick == t) {
                // Pumped at once, so that the size and paint handling is done before mouse input
                // of the same tick uses the new layout.
                window.Resize(a.width, a.height);
                window.PumpOnce(0);
            }
        for (const HeadlessOptions::MouseAction& a : opt.mouseActions)
            if (a.tick == t)
                RunMouseAction(view, a);
        // Every drag is offered at every tick, because it spans five of them; RunDragStep picks
        // out its own.
        for (const HeadlessOptions::DragAction& a : opt.dragActions)
            RunDragStep(view, a, t);
        for (const HeadlessOptions::TapAction& a : opt.tapActions)
            if (a.tick == t)
                RunTap(window, a);
        tick();
        // The flag is set by OnTimer when its first-paint countdown ends, so it is looked at after
        // the tick; only the first such tick is kept.
        if (firstPaintTick == 0 && g_DrawingEnabled)
            firstPaintTick = t;
        if (t >= averageFrom)
            averages.Add(view.m_model);
        // Written after the tick, so a line shows the state that this tick produced.
        if (trace.is_open())
            trace << t << ' ' << view.m_model.ModelSeconds << ' ' << view.m_model.LastStepCount << ' '
                  << Number(view.m_dopplerView.EnvelopeVelocity1) << '\n';
    }
    trace.close();

    int rc = 0;
    // A picture that cannot be written sets the return code but does not stop the values file
    // below from being written.
    if (!opt.pngPath.empty() && !window.SavePng(opt.pngPath)) {
        std::fprintf(stderr, "kyv-headless: cannot write %s\n", opt.pngPath.c_str());
        rc = 1;
    }
    if (!opt.valuesPath.empty() &&
        !WriteValues(opt.valuesPath, view, averages, firstPaintTick, startupTicks)) {
        std::fprintf(stderr, "kyv-headless: cannot write %s\n", opt.valuesPath.c_str());
        rc = 1;
    }
    std::printf("kyv-headless: start-up %d ticks, first paint at normal tick %d, %d normal ticks\n",
                startupTicks, firstPaintTick, opt.ticks);

    // The files above read the window and the view, which belong to the application, so it ends
    // only now. The tap is still in place and records what may be played until then.
    theApp.ExitInstance();
    SetVirtualAudioTap(nullptr);
    if (wav) {
        // Done after the tap is gone, so no more sound can arrive. A silent run still leaves a
        // valid file, just the header with a data length of 0.
        wav->EnsureFile(SoundDefaultFrequency_Hz);
        wav->Close();
    }
    return rc;
}
