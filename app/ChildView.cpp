// The main view: construction and wiring, window creation, the start-up
// phases, the splash picture, the display-settings save and the shutdown.

#include "app/ChildView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/Random.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Trend entries skipped after the warm-up.
constexpr int WarmupTrendSkip = 100;
// CSF outflow pressure set before the final settle run, mmHg.
constexpr float SettleCsfOutflowPressure_mmHg = 2.5f;
// Gap between the anatomy picture and the bottom of the client area, px.
constexpr int AnatomyBottomGap_px = 8;
// Gap between the rCBF window and its anchor, px.
constexpr int CbfWindowGap_px = 10;
// Averaging window of the trend at the end of start-up.
constexpr int TrendAvgWidth_px = 32;
constexpr int TrendAvgGrabOffset_px = 10;
constexpr int TrendAvgHandle_px = 20;
constexpr int TrendAvgSplitGap_px = 40;
// Colour of the panel background pen and brush.
// Splash: pictures lower than this are not drawn, px.
constexpr int SplashMinHeight_px = 16;
// Splash caption: offset above the centre at picture scale 1, px.
constexpr int SplashCaptionRise_px = 350;
constexpr COLORREF SplashCaptionColour = RGB(192, 192, 192);
constexpr const wchar_t* SplashCaption = L"Kyv Doppler Simulator 1.0";
// Default views loaded at start-up.
constexpr const wchar_t* DefaultLeftView = L"TL-1001";
constexpr const wchar_t* DefaultRightView = L"TR-1001";
// Diagram loaded at start-up.
constexpr const wchar_t* DefaultDiagram = L"ACmd-";

// The anatomy pane's width in percent of the split, rounded: the readers take
// percent x split / 100 truncated, so a truncated percent would lose one unit
// at every save (40 % of 1232 is 492, and 492 x 100 / 1232 is 39.9).
int PercentOfSplit(int paneWidth, int splitX) { return (paneWidth * 100 + splitX / 2) / splitX; }

// Cuts text to 23 characters. strncpy leaves no terminator when the source fills the count, so the
// last byte is set by hand; shorter text is padded with zeros, which leaves nothing of an earlier
// label behind.
void CopyLabel(char (&label)[24], const char* text)
{
    std::strncpy(label, text, sizeof(label) - 1);
    label[sizeof(label) - 1] = 0;
}

}  // namespace

// ---------------------------------------------------------------- construction

CChildView::CChildView()
{
    LanguageTable.Clear();
    // The globals point at members held by value, so they are valid only while this view exists;
    // the destructor takes them back.
    g_pImgRight = &m_imgRight;
    g_pImgLeft = &m_imgLeft;
    g_pActiveImg = &m_imgRight;
    WireComponents();
    m_spectrumImage.BuildPalettes();
}

// Gives each component the addresses of the others it works with. All are members held by value,
// so the pointers stay good for the life of the view, which is also why the class must not be
// copied. The constructor runs this before any start-up phase uses a component.
void CChildView::WireComponents()
{
    m_channel1.SetSiblings(&m_model, &m_dopplerView, &m_emb);
    m_channel2.SetSiblings(&m_model, &m_dopplerView, &m_emb);
    m_dopplerView.SetSiblings(&m_channel1, &m_channel2, &m_model, &m_audioOutput, &m_spectrumImage, &m_emb,
                              &m_acmd, &m_trd, &m_waveDisplay, &m_msg);
    m_model.SetSiblings(&m_dopplerView, &m_channel1, &m_channel2, &m_channel1, &m_waveDisplay, &m_trd,
                        &m_audioOutput, &m_emb, &m_acmd, &m_spectrumImage, &m_cbf);
    m_waveDisplay.SetSiblings(&m_model, &m_dopplerView, &m_trd, &m_emb, &m_acmd, &m_imgRight);
    m_trd.SetSiblings(&m_model, &m_dopplerView, &m_waveDisplay, &m_emb, &m_acmd, this, &m_audioOutput,
                      &m_channel1, &m_msg);
    // Each image gets the other one as its partner, and the last argument is its side: 0 right, 1
    // left. StartupPhase1 numbers the two channels the same way.
    m_imgRight.SetSiblings(&m_dopplerView, &m_channel1, &m_channel2, &m_audioOutput, &m_waveDisplay, &m_trd,
                           &m_model, &m_acmd, &m_emb, &m_imgLeft, 0);
    m_imgLeft.SetSiblings(&m_dopplerView, &m_channel1, &m_channel2, &m_audioOutput, &m_waveDisplay, &m_trd,
                          &m_model, &m_acmd, &m_emb, &m_imgRight, 1);
    m_emb.SetSiblings(&m_dopplerView, &m_spectrumImage, &m_channel1, &m_channel2, &m_model, &m_waveDisplay,
                      &m_trd, &m_acmd);
    m_acmd.SetSiblings(&m_dopplerView, &m_trd, &m_model, &m_emb, &m_waveDisplay, &m_channel1, &m_channel2,
                       &m_msg);
    m_cbf.SetSiblings(&m_model);
    m_ebook.SetSiblings(this, &m_model, &m_dopplerView, &m_channel1, &m_channel2, &m_acmd, &m_emb,
                        &m_waveDisplay, &m_msg);
}

// Shutdown: the sound first, then the settings the session leaves behind; the
// members then go in reverse construction order.
CChildView::~CChildView()
{
    m_audioOutput.Shutdown();  // releases buffer and device, writes "audiovol="
    m_ebook.PageBitmap.DeleteObject();
    m_ebook.BitmapExists = 0;
    // An index at or above the threshold is not written, so the value stored earlier stays.
    if (m_ebook.LastIndex < m_ebook.HelpThreshold)
        IniWriteInt("pagelast=", m_ebook.LastIndex);
    // Cleared only when it points into this view, because the images are about to be destroyed.
    if (g_pActiveImg == &m_imgRight || g_pActiveImg == &m_imgLeft)
        g_pActiveImg = nullptr;
    g_pImgRight = nullptr;
    g_pImgLeft = nullptr;
}

// ---------------------------------------------------------------- window

int CChildView::OnCreate(CMainWindow* window)
{
    // Refused before any member changes, so a failed creation leaves no timer and no countdown
    // running.
    if (!window)
        return -1;
    m_pWindow = window;
    m_ebook.SetWindow(window);
    m_pWindow->SetTimer(MainTimerId, CreateTimerPeriod_ms);
    m_timerId = MainTimerId;
    m_startupCountdown = StartupPhase1Due;
    m_firstPaintCountdown = 0;
    m_cursorArrow = m_cursorHand = m_cursorSizeWE = 1;
    return 0;
}

void CChildView::OnDestroy()
{
    // m_timerId doubles as the running mark; once it is 0 a second call does not kill the timer
    // again.
    if (m_timerId != 0 && m_pWindow)
        m_pWindow->KillTimer(MainTimerId);
    m_timerId = 0;
}

CDC* CChildView::GetViewDC() const { return m_pWindow ? m_pWindow->GetDC() : nullptr; }

BOOL CChildView::OnClose() { return TRUE; }

// ---------------------------------------------------------------- start-up

void CChildView::StartupPhase1()
{
    CDC* dc = GetViewDC();
    m_imgRight.InitClipPicture(dc);
    m_imgLeft.InitClipPicture(dc);

    g_ValueTextsChanged = 0;
    // A seed of 0 or more makes the random sequence repeatable from run to run; a negative one
    // takes the clock instead.
    RandSeed(g_StartupSeed >= 0 ? static_cast<uint64_t>(g_StartupSeed)
                                : static_cast<uint64_t>(std::time(nullptr)));

    if (m_pWindow) {
        // Same timer id, new period: the 100 ms of creation gives way to 2000 ms while the splash
        // is up.
        m_pWindow->KillTimer(MainTimerId);
        m_pWindow->SetTimer(MainTimerId, SplashTimerPeriod_ms);
        m_timerId = MainTimerId;
    }

    if (g_pDrawKit)
        g_pDrawKit->LoadIconStrip(GetProgramFolder() + IconStrip::FileNameW);
    LoadLanguageFile();

    // Init has to come first, because RestartSound does nothing until the output is marked as
    // created.
    m_audioOutput.Init();
    RestartSound();

    m_model.Reset();

    const int clientHeight = g_pDrawKit ? g_pDrawKit->ClientHeight : 0;
    // Both views share one vertical extent. A client height of 1000 puts the bottom at 992.
    for (CImg* img : {&m_imgRight, &m_imgLeft}) {
        img->PicBottom = clientHeight - AnatomyBottomGap_px;
        img->PicTop = m_dopplerView.AnatomyTop;
    }

    m_spectrumImage.BuildLevelLookup(m_dopplerView.LevelFactor,
                                     static_cast<uint8_t>(m_dopplerView.PaletteBase));

    if (g_pDrawKit)
        g_pDrawKit->CreatePanelObjects();

    // Stays off through the splash; StartupPhase2 turns it on once views and page are loaded.
    m_dopplerView.DopplerShown = 0;

    CreateDialogs();
    RecalcLayout(0);
    m_dopplerView.Init(dc);
    PresetDiagramRegions();

    LayoutWaveDisplay(dc);
    m_emb.LayoutRaw();

    m_channel1.SideIndex = 0;
    m_channel2.SideIndex = 1;

    // Drawn last, so that it covers whatever the steps above put on the surface.
    DrawSplash(dc);
}

// The modeless dialogs: created hidden, once.
void CChildView::CreateDialogs()
{
    // The Created checks keep a second call from creating these dialogs again; the palette below
    // is set up on every call.
    if (!m_msg.Created)
        m_msg.Create();
    if (!m_trd.Created)
        m_trd.Create();
    if (!m_cbf.Created)
        m_cbf.Create();
    m_cbf.InitPalette();
    if (!m_acmd.Created)
        m_acmd.Create();
    // The anatomy views' design dialogs: created hidden, design closed.
    for (CImg* img : {&m_imgRight, &m_imgLeft}) {
        img->CreateDesignWindow();
        img->DesignOpen = 0;
        img->Shown = 0;
    }
}

// Region tables that let the diagram panel work before its files are loaded.
void CChildView::PresetDiagramRegions()
{
    // Every record is reset to its defaults and given its size, so the slots beyond the first are
    // valid but empty.
    for (int i = 0; i < AcmdRegionCount; ++i) {
        m_acmd.Regions1[i] = AcmdRegionRecord{};
        m_acmd.Regions1[i].RecordSize = AcmdRecordSize;
        m_acmd.Regions2[i] = AcmdRegionRecord{};
        m_acmd.Regions2[i].RecordSize = AcmdRecordSize;
    }
    // This box, x 315 to 347, lies inside the wider one of the second table, x 295 to 364, with
    // the same top and bottom.
    AcmdRegionRecord& nav = m_acmd.Regions1[0];
    nav.Left = 315;
    nav.Top = 129;
    nav.Right = 347;
    nav.Bottom = 166;
    CopyLabel(nav.Label, "MCA1-R_5");

    AcmdRegionRecord& sprite = m_acmd.Regions2[0];
    sprite.Used = 1;
    sprite.Left = 295;
    sprite.Top = 129;
    sprite.Right = 364;
    sprite.Bottom = 166;
    sprite.SpriteX = 452;
    sprite.SpriteY = 0;
    sprite.Compartment = Compartment::Mca1R;
    CopyLabel(sprite.Label, "MCA1-R");

    // The counts must match the records filled above, one in each table.
    m_acmd.UsedCount1 = 1;
    m_acmd.UsedCount2 = 1;
}

// Plays the sound buffer in a loop from 0 with the write cursor 8192 bytes ahead.
void CChildView::RestartSound()
{
    if (m_audioOutput.Created)
        m_audioOutput.Restart();
}

// Runs the steps in one go on the calling thread, so no timer tick is handled in between. The
// caller sets the speed flags beforehand and puts them back afterwards.
void CChildView::RunModelSteps(int count)
{
    for (int i = 0; i < count; ++i)
        m_model.Step();
}

// Second half of the start-up: warms the model up, loads page, views and diagram, starts the
// normal tick, then lets the model settle once more. It relies on the dialogs, sound and model
// reset of StartupPhase1.
void CChildView::StartupPhase2()
{
    CDC* dc = GetViewDC();
    if (m_pWindow)
        m_pWindow->KillTimer(MainTimerId);

    // The warm-up runs at high speed with the displays off, since the views are not loaded yet.
    m_model.FastMode = 1;
    m_model.TurboMode = 1;
    m_model.DisplaysOff = 1;
    m_model.TrendSkipCount = WarmupTrendSkip;
    RunModelSteps(WarmupSteps);
    m_model.FastMode = 0;
    m_model.TurboMode = 0;
    m_model.DisplaysOff = 0;
    // Set again so that the full 100 entries are skipped from here on, whatever the warm-up has
    // used up.
    m_model.TrendSkipCount = WarmupTrendSkip;

    RecalcLayout(0);
    InitPageView();
    ScanPageFiles();

    m_imgRight.BuildProbeOutlines(dc);
    m_imgLeft.BuildProbeOutlines(dc);
    m_imgRight.RelayoutOnly = 0;
    // The active image is switched to the view being loaded before each LoadView. The right one
    // comes last and so remains the active view.
    g_pActiveImg = &m_imgLeft;
    m_imgLeft.RelayoutOnly = 0;
    m_imgLeft.LoadView(DefaultLeftView, dc);
    g_pActiveImg = &m_imgRight;
    m_imgRight.LoadView(DefaultRightView, dc);

    OpenStartPage();

    m_dopplerView.DopplerShown = 1;
    m_acmd.Shown = 1;
    m_imgRight.Shown = 1;

    m_trd.Layout(TrendAllStrips);
    m_trd.SetSweep(dc, 0);

    const int splitX = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    m_acmd.UpdateLayout(splitX);
    m_acmd.LoadDiagram(dc, DefaultDiagram);

    if (m_pWindow) {
        // The normal 50 ms tick replaces the splash period, under the same timer id.
        m_pWindow->SetTimer(MainTimerId, TickPeriod_ms);
        m_timerId = MainTimerId;
    }
    RecalcLayout(1);
    // The loop has been playing since phase 1 while the warm-up held this thread; starting over
    // restores the distance between play and write positions.
    RestartSound();

    const int anchorX = g_pDrawKit ? g_pDrawKit->CbfAnchorX : 0;
    // With the anchor at 1200 and a window 300 wide this gives 890, so the window ends at 1190, 10
    // px short of the anchor.
    m_cbf.PlaceWindow(anchorX - m_cbf.WindowWidth - CbfWindowGap_px);

    m_imgRight.SavedPaneWidth = m_dopplerView.AnatomyPaneWidth;
    m_imgLeft.SavedPaneWidth = m_dopplerView.AnatomyPaneWidth;
    m_startupCountdown = 0;

    m_trd.AvgGrabbed = -1;
    m_trd.AvgWidth = TrendAvgWidth_px;
    m_trd.AvgGrabOffset = TrendAvgGrabOffset_px;
    m_trd.AvgHandleSize = TrendAvgHandle_px;
    // Measured from the left edge of the trend area: a split at 1232 and an area starting at 100
    // give 1092, which is 40 px left of the split.
    m_trd.AvgX = splitX - m_trd.AreaLeft - TrendAvgSplitGap_px;
    for (float& v : m_trd.AvgValues)
        v = 0.0f;

    g_ViewsReady = 1;

    // Must be set before the settle run, so that the model comes to rest at this pressure.
    m_model.CsfOutflowPressure = SettleCsfOutflowPressure_mmHg;
    // The speed flags are saved and restored around the run, while SettleRun is set for these
    // steps alone.
    const int savedFast = m_model.FastMode;
    const int savedTurbo = m_model.TurboMode;
    m_model.FastMode = 1;
    m_model.TurboMode = 1;
    m_model.SettleRun = 1;
    RunModelSteps(SettleRunSteps);
    m_model.SettleRun = 0;
    m_model.FastMode = savedFast;
    m_model.TurboMode = savedTurbo;

    // Five ticks of 50 ms, so the first full paint falls about a quarter of a second after the
    // normal ticks begin.
    m_firstPaintCountdown = FirstPaintTicks;
}

// A failed load is reported but does not stop the start-up. Each kind of failure shows the same
// message.
void CChildView::LoadLanguageFile()
{
    const LanguageLoadResult result = LoadLanguageTable(GetProgramFolder() + L"Kyv.txt");
    if (result != LanguageLoadResult::Loaded)
        MessageBox(LanguageErrorText, LanguageErrorCaption, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------- settings

void CChildView::SaveSettings()
{
    const int splitX = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    // The split is the divisor in PercentOfSplit, so without a draw kit or a split the stored
    // share is left alone.
    if (splitX > 0)
        IniWriteInt("insosize=", PercentOfSplit(m_dopplerView.AnatomyPaneWidth, splitX));
    IniWriteInt("kyvisize=", SizeFactorToPercent(m_dopplerView.ColourImageScale));
    IniWriteInt("fftsize=", SizeFactorToPercent(m_dopplerView.SpectrumScale));
    if (g_pDrawKit)
        IniWriteInt("dopsize=", SizeFactorToPercent(g_pDrawKit->DopplerShare));
    IniWriteInt("font=", m_ebook.FontStep);
    IniWriteInt("clicksound=", g_ClickSoundOn);
}

// ---------------------------------------------------------------- splash

void CChildView::DrawSplash(CDC* dc)
{
    if (!dc || !g_pDrawKit)
        return;
    const int w = g_pDrawKit->ClientWidth;
    const int h = g_pDrawKit->ClientHeight;
    dc->FillRect(CRect(0, 0, w + 20, h + 20), &g_pDrawKit->BrushBackground);

    // Stays 1 when the picture is absent or too low, which puts the caption 350 px above the
    // centre.
    float f = 1.0f;
    std::shared_ptr<CPicture> picture = CPicture::FromFile(GetProgramFolder() + L"Fig/Splash.jpg", true);
    if (picture && !picture->IsNull() && picture->GetHeight() >= SplashMinHeight_px) {
        // The picture takes a third of the client width and keeps its proportions. An 800 x 600
        // picture in a client area 1200 wide is drawn 400 x 300 with f = 0.5, and the caption then
        // sits 175 px above the centre, 25 px above the picture. The height is multiplied before
        // it is divided, as integer division first would lose the fraction.
        const int drawnW = w / 3;
        const int drawnH = picture->GetHeight() * drawnW / picture->GetWidth();
        f = static_cast<float>(drawnW) / static_cast<float>(picture->GetWidth());
        const int left = w / 2 - drawnW / 2;
        const int top = h / 2 - drawnH / 2;
        picture->Draw(*dc, CRect(left, top, left + drawnW, top + drawnH));
    }
    picture.reset();

    CFont* oldFont = dc->SelectObject(&g_pDrawKit->FontLargeCaption);
    dc->SetTextColor(SplashCaptionColour);
    dc->SetBkMode(TRANSPARENT);
    // Centred alignment makes w / 2 the middle of the text. Alignment and font are put back below,
    // because later drawing uses the same retained surface.
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut(w / 2, h / 2 - static_cast<int>(f * SplashCaptionRise_px), SplashCaption);
    dc->SetTextAlign(oldAlign);
    dc->SelectObject(oldFont);
}
