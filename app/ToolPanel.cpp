// The tool panel at the bottom of the page column: loading the ten tool sets
// from "Img/", the states asked of each tool's command owner, drawing, hints,
// readouts, the message tool, hover and clicks, and the "_set_" group.

#include "app/ToolPanel.h"

#include "app/ChildView.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "app/kit/StatusMessage.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The position in this array is the set number kept in g_ToolSetIndex, and the name is the base of
// the set's .png, .def and .txt files. Reordering the entries would make a set number load another
// set's files.
constexpr const wchar_t* ToolSetNames[ToolSetCount] = {L"SetDef", L"SetDop", L"SetIns", L"SetTxt", L"SetTrd",
                                                       L"SetVMR", L"SetCAR", L"SetWav", L"SetSAH", L"SetICP"};

// At 232 of 255 the panel colour covers about nine tenths of a tool, so a disabled one still shows
// faintly.
constexpr int DisabledCoverAlpha = 232;  // of 255
constexpr COLORREF OnBarFill = RGB(255, 144, 0);
constexpr COLORREF OnBarFrame = RGB(255, 150, 10);
constexpr float OnBarHeightPerScale_px = 5.0f;          // int(5 s) pixels
constexpr COLORREF MessageColour = RGB(192, 192, 192);  // silver
constexpr COLORREF WarningColour = RGB(255, 48, 0);     // orange-red
constexpr COLORREF SahHintColour = RGB(255, 160, 255);  // pink
constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF White = RGB(255, 255, 255);
// Must stay at least as large as PanelCopyExtra_px: the off-screen bitmap is filled w + 10 pixels
// wide and copied w + 8 wide, so the strip right of the picture carries the panel colour and no
// stale pixels.
constexpr int PanelStripe_px = 10;         // panel colour right of the picture
constexpr int PanelCopyExtra_px = 8;       // copied beyond the panel width
constexpr int PanelBitmapMinWidth = 1600;  // the off-screen panel grows beyond these
constexpr int PanelBitmapMinHeight = 1024;
constexpr int PanelTopOffset_px = 2;    // panel top = pane bottom - height + 2
constexpr int MinToolCommandChars = 6;  // shorter commands do nothing
constexpr int PendingTextMask = 511;
// Message and readout fonts: box height minus these, clamped.
constexpr int MessageFontInset_px = 4, MessageFontMin_px = 10, MessageFontMax_px = 80;
// A readout box 20 px high gives an 18 px font; one of 11 px would give 9 and is raised to 10.
constexpr int ReadoutFontInset_px = 2, ReadoutFontMin_px = 10, ReadoutFontMax_px = 40;
constexpr int MessageTextLeft_px = 8, MessageTextBottom_px = 2;
// Follow-up (set 8) circles and waveform (set 7) markers, radius per scale.
constexpr float SahCircleRadius = 12.0f;
constexpr float SahPenScaleLimit = 0.8f;
constexpr float WaveDotRadius = 4.0f;
constexpr float WaveMarkerRadius = 7.0f;
// Compartments handled as pairs: DrawToolPanel leaves out their circles and OnToolPanelClick
// passes them over while m_trd has no curve for the pair.
constexpr int McaPair[2] = {Compartment::Mca1R, Compartment::Mca1L};
constexpr int AcaPair[2] = {Compartment::Aca1R, Compartment::Aca1L};
constexpr COLORREF SahLeftColour = RGB(255, 144, 0);
constexpr COLORREF SahRightColour = RGB(0, 240, 0);
// Language texts of the readouts and the follow-up hint.
constexpr int TextSahDay = 24, TextMapLabel = 61, TextMapUnit = 38, TextHyperLabel = 39;
constexpr COLORREF ReadoutAbpColour = RGB(255, 96, 96);
constexpr COLORREF ReadoutHyperColour = RGB(255, 64, 176);
constexpr COLORREF ReadoutBolusColour = RGB(32, 160, 255);

bool Contains(std::wstring_view text, const wchar_t* key)
{
    return text.find(key) != std::wstring_view::npos;
}

// Puts the bytes together lowest first, whatever the byte order or alignment rules of the machine.
// The casts to unsigned matter, because a top byte of 0x80 or more shifted by 24 would not fit a
// signed int. FE FF FF FF gives -2.
int32_t ReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool InPair(int compartment, const int (&pair)[2])
{
    return compartment == pair[0] || compartment == pair[1];
}

// Rounds to a whole number, 92.6 giving "93". Infinity and NaN become "--", so a value that could
// not be worked out never reaches the panel as "inf" or "nan".
std::wstring FormatNoDecimals(float value)
{
    if (!std::isfinite(value))
        return L"--";
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%.0f", static_cast<double>(value));
    return buffer;
}

// The set number shares g_ToolSetIndex with other bits, so it has to be read through the mask and
// not compared directly.
int SetNumber() { return g_ToolSetIndex & ToolSetNumberMask; }

// Replaces the bits under the mask and keeps the others. The number is not masked here, so a
// caller holding a wider value masks it first, as "_backset" does. Nothing is loaded yet:
// UpdateToolPanel notices the changed number and does that.
void SwitchToSet(int number) { g_ToolSetIndex = (g_ToolSetIndex & ~ToolSetNumberMask) | number; }

// A panel box cleared to black with one line of text in it, clipped to the box.
void DrawBoxText(CDC* dc, const CRect& box, CFont& font, const std::wstring& text, COLORREF colour,
                 UINT align, CPoint at)
{
    dc->FillSolidRect(box, Black);
    // The clip, font, text mode, colour and alignment set below are all undone by RestoreDC.
    // Without this pair the clip to one small box would stay on the caller's context and cut off
    // whatever is drawn there next.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(box);
    dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    dc->SetTextAlign(align);
    dc->TextOut(at.x, at.y, text);
    dc->RestoreDC(saved);
}

}  // namespace

// ---------------------------------------------------------------- files

const wchar_t* ToolSetName(int number)
{
    // A number outside the table gives an empty string, not a null pointer, so LoadToolSet can
    // test the first character directly.
    return number >= 0 && number < ToolSetCount ? ToolSetNames[number] : L"";
}

// Fills the table with one counted tool and growing placeholder boxes, tool 3 for instance
// reaching from (2, 2) to (35, 35). Resetting each record also clears its state, compartment and
// command.
void ResetToolSetTable(ToolSetTable& table)
{
    table.TotalSize = ToolSetFileBytes;
    table.Count = 1;
    for (int i = 0; i < MaxTools; ++i) {
        table.Tools[i] = ToolRecord{};
        table.Tools[i].Left = 2;
        table.Tools[i].Top = 2;
        table.Tools[i].Right = 32 + i;
        table.Tools[i].Bottom = 32 + i;
    }
}

// Reads an 8-byte header, the total size and then the tool count, followed by MaxTools records of
// fixed length. Size, count and command endings are all checked before the first write, so on an
// error the caller's table is unchanged.
ToolDefError DecodeToolSetFile(const uint8_t* bytes, size_t count, ToolSetTable& table)
{
    if (bytes == nullptr || count != static_cast<size_t>(ToolSetFileBytes))
        return ToolDefError::WrongSize;
    const int32_t tools = ReadInt32(bytes + 4);
    if (tools < 1 || tools > MaxTools)
        return ToolDefError::BadCount;
    for (int i = 0; i < tools; ++i) {
        const uint8_t* cmd = bytes + 8 + i * ToolRecordBytes + ToolCommandOffset;
        bool terminated = false;
        // Looks for a UTF-16 zero, which is two zero bytes at an even offset. Testing single bytes
        // would stop at the high byte of plain Latin letters, which is 0 as well.
        for (int k = 0; k < ToolCommandChars && !terminated; ++k)
            terminated = cmd[2 * k] == 0 && cmd[2 * k + 1] == 0;
        if (!terminated)
            return ToolDefError::Unterminated;
    }
    table.TotalSize = ReadInt32(bytes);
    table.Count = tools;
    // All records are decoded, including those past the count, whose command endings were not
    // checked above. The length limit below is what keeps their commands inside the array.
    for (int i = 0; i < MaxTools; ++i) {
        const uint8_t* r = bytes + 8 + i * ToolRecordBytes;
        ToolRecord& t = table.Tools[i];
        t.Left = ReadInt32(r);
        t.Top = ReadInt32(r + 4);
        t.Right = ReadInt32(r + 8);
        t.Bottom = ReadInt32(r + 12);
        t.State = ReadInt32(r + 16);
        t.Compartment = ReadInt32(r + 20);
        const std::wstring command = Utf16LeToWide(r + ToolCommandOffset, 2 * ToolCommandChars);
        // The cut at ToolCommandChars - 1 leaves room for the ending zero. When no zero is found,
        // find returns npos, the largest size_t, and the limit is taken instead.
        const size_t n = std::min(command.find(L'\0'), static_cast<size_t>(ToolCommandChars - 1));
        std::fill(std::begin(t.Command), std::end(t.Command), L'\0');
        command.copy(t.Command, std::min(n, command.size()));
    }
    return ToolDefError::None;
}

// The title is the text before the first carriage return, and each hint is the text between two
// neighbouring "<>" marks. "Tools", a line break and "<>one<>two<>" give the title "Tools",
// hints[0] "one", hints[1] "two" and the result 2. Text after the last mark is dropped, and
// entries without a hint are not touched, so the caller passes in empty strings.
int ParseToolHintText(std::wstring_view text, std::wstring* title, std::wstring (&hints)[MaxTools])
{
    // A byte order mark left in place would become the first character of the title.
    if (!text.empty() && text.front() == L'\xFEFF')
        text.remove_prefix(1);
    const size_t cr = text.find(L'\r');
    if (title)
        *title = cr == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(0, cr));
    size_t separators[MaxHintSeparators];
    int n = 0;
    for (size_t at = text.find(L"<>"); at != std::wstring_view::npos && n < MaxHintSeparators;
         at = text.find(L"<>", at + 2))
        separators[n++] = at;
    int hintCount = 0;
    // A hint needs a mark on both sides, so n marks give at most n - 1 hints. Two marks in a row
    // give an empty hint that still takes its number, which keeps the later hints with their
    // tools.
    for (int k = 0; k + 1 < n && k < MaxToolHints; ++k) {
        const size_t from = separators[k] + 2;
        hints[k] = std::wstring(text.substr(from, separators[k + 1] - from));
        hintCount = k + 1;
    }
    return hintCount;
}

// The tests run on without an else, so with several keys in the text the last match decides:
// "_abp_" together with "_dcsf_" gives ReadoutCsfBolus.
int ReadoutKindOf(std::wstring_view fromKey)
{
    int kind = ReadoutNone;
    if (Contains(fromKey, L"_abp_"))
        kind = ReadoutAbp;
    if (Contains(fromKey, L"_CO_"))
        kind = ReadoutCardiacOutput;
    if (Contains(fromKey, L"_3H_"))
        kind = ReadoutHypercapnia;
    if (Contains(fromKey, L"_dcsf_"))
        kind = ReadoutCsfBolus;
    return kind;
}

// ---------------------------------------------------------------- the tick's part

void CChildView::UpdateToolPanel()
{
    // Counts down once per call. While it is above 0, DrawToolHint and OnToolPanelMouseMove return
    // at once, so moving the mouse cannot replace a warning.
    if (m_toolWarningHold > 0)
        --m_toolWarningHold;

    // The number is read again after LoadToolSet because a refused set switches the index back to
    // the one still shown. Storing what the index holds then also keeps a failing set from being
    // tried, with its message box, on every call.
    if (SetNumber() != m_toolSetLoaded) {
        LoadToolSet();
        m_toolSetLoaded = SetNumber();
        DrawToolPanel();
        LayoutPageArrows();
        RedrawPage();
    }

    // Both flags are cleared before the work, so a request raised while the states are asked or
    // the panel is drawn survives until the next call.
    if (g_ToolStatesChanged || g_ToolRefresh) {
        g_ToolStatesChanged = 0;
        g_ToolRefresh = 0;
        UpdateToolStates();
        DrawToolPanel();
    }

    // Takes the posted message over and sets the kind back to 0, so one post is handled once. The
    // redraw step is already past at this point, so g_ToolRefresh asks the next call to draw the
    // new text.
    if (g_StatusMessageKind > 0) {
        m_toolMessageKind = g_StatusMessageKind;
        m_toolMessageText = g_StatusMessageText;
        g_StatusMessageKind = 0;
        if (m_toolMessageKind & StatusKindWarning) {
            m_toolMessageColour = WarningColour;
            m_toolWarningHold = WarningHoldTicks;
        } else {
            m_toolMessageColour = MessageColour;
        }
        g_ToolRefresh = 1;
    }

    // Stands after the step that reads the status globals, so a text posted here is not taken up
    // before a later call.
    if (m_toolPendingText > 0) {
        PostStatusMessage(GetLangText(m_toolPendingText), 1);
        m_toolPendingText = 0;
    }
}

// ---------------------------------------------------------------- loading

void CChildView::LoadToolSet()
{
    const int number = SetNumber();
    const std::wstring base = GetProgramFolder() + L"Img/" + ToolSetName(number);

    // Nothing is replaced until picture and records are both good, so a refused
    // set leaves the one shown before usable.
    auto refuse = [&](const wchar_t* caption) {
        MessageBox(L"Could not open: " + base, caption);
        ++m_toolLoadFailures;
        // A negative number means that no set has been shown yet; there is nothing to go back to,
        // and the index stays as it is.
        if (m_toolShownSet >= 0)
            SwitchToSet(m_toolShownSet);
    };

    std::shared_ptr<CPicture> picture;
    // For a number outside the table the name is empty and the picture stays null, so the test
    // below refuses the set without looking for a file.
    if (*ToolSetName(number))
        picture = CPicture::FromFile(base + L".png", true);
    if (!picture || picture->IsNull()) {
        refuse(L"Error in Tools.png");
        return;
    }

    std::vector<uint8_t> bytes;
    auto table = std::make_unique<ToolSetTable>();
    ResetToolSetTable(*table);
    if (!ReadFileBytes(base + L".def", bytes, ToolSetFileBytes + 1) ||
        DecodeToolSetFile(bytes.data(), bytes.size(), *table) != ToolDefError::None) {
        refuse(L"Error in Tools.def ");
        return;
    }

    // No refusal can follow from here on. The old hints, title and message are cleared before the
    // text file is tried, so if it cannot be read the new tools do not show the previous set's
    // texts.
    m_toolPicture = std::move(picture);
    m_tools = *table;
    m_toolShownSet = number;
    for (std::wstring& hint : m_toolHints)
        hint.clear();
    m_toolTitle.clear();
    m_toolMessageKind = 0;
    m_toolMessageText.clear();
    PostStatusMessage(L"", 0);

    UpdateToolStates();
    ScanToolCommands();

    // The hint file is optional: without it the set works with an empty title and no hints.
    if (ReadFileBytes(base + L".txt", bytes, ToolHintFileMaxBytes)) {
        const std::wstring text = Utf16LeToWide(bytes);
        std::wstring title;
        std::wstring hints[MaxTools];
        ParseToolHintText(text, &title, hints);
        if (m_tools.Count >= 1) {
            m_toolTitle = title;
            for (int i = 0; i < MaxTools; ++i)
                m_toolHints[i] = std::move(hints[i]);
            PostStatusMessage(m_toolTitle, 1);
        }
    }
}

// Derives from the command strings what the other methods look up by index: the tool that shows
// messages, the tool and kind of each readout slot, and each tool's compartment. It has to run
// after each change of table, or those indices would point into the old set. Compartment values
// read from the .def file are replaced here.
void CChildView::ScanToolCommands()
{
    m_toolMessageIndex = -1;
    m_toolReadoutCount = 0;
    std::fill(std::begin(m_toolReadoutKind), std::end(m_toolReadoutKind), ReadoutNone);
    std::fill(std::begin(m_toolReadoutTool), std::end(m_toolReadoutTool), -1);
    for (int i = 0; i < m_tools.Count; ++i) {
        ToolRecord& tool = m_tools.Tools[i];
        const std::wstring_view cmd(tool.Command);
        tool.Compartment = Compartment::None;
        if (Contains(cmd, L"set_msg_"))
            m_toolMessageIndex = i;
        const size_t rpt = cmd.find(L"set_rpt=");
        if (rpt != std::wstring_view::npos) {
            // "set_rpt=" is 8 characters long, so the number starts at rpt + 8. The clamp keeps
            // the slot from 1 to MaxToolReadouts, slot 0 staying unused, and a later tool with the
            // same number takes the slot over.
            const int slot = std::clamp(ParseIntAfterEq(cmd, static_cast<int>(rpt) + 8), 1, MaxToolReadouts);
            m_toolReadoutTool[slot] = i;
            m_toolReadoutKind[slot] = ReadoutKindOf(cmd.substr(rpt));
            // This is the highest slot, not the number of readouts. With slots 1 and 3 in use it
            // is 3, and slot 2 keeps ReadoutNone and is passed over when drawing.
            m_toolReadoutCount = std::max(m_toolReadoutCount, slot);
        }
        if (Contains(cmd, L"art=") || Contains(cmd, L"_app="))
            tool.Compartment = CCirculationModel::CompartmentFromCommandName(tool.Command);
    }
}

// ---------------------------------------------------------------- states

int CChildView::ToolStateFor(const wchar_t* command)
{
    // Finds the owner by the prefix in the command and asks it with the tail starting at that
    // prefix. The first matching test decides, so the order matters for a command with two
    // prefixes: "_img_" wins over "_wav_", for instance.
    const std::wstring_view cmd(command);
    auto at = [&](const wchar_t* prefix) { return cmd.find(prefix); };
    constexpr size_t none = std::wstring_view::npos;
    size_t p;
    if ((p = at(L"_img_")) != none)
        return g_pActiveImg ? g_pActiveImg->GetCommandState(command + p) : ToolStateNormal;
    if ((p = at(L"_dop_")) != none)
        return m_dopplerView.GetCommandState(command + p);
    if ((p = at(L"_acmd_")) != none)
        return m_acmd.GetCommandState(command + p);
    if ((p = at(L"_ebook_")) != none)
        return GetCommandState(command + p);
    // npos is the largest size_t, so std::min picks the earliest prefix present and gives npos
    // only when none is found.
    if ((p = std::min(at(L"_sah_"), at(L"_trd_"))) != none)
        return m_trd.GetCommandState(command + p);
    if ((p = std::min({at(L"_velt_"), at(L"_intrv_"), at(L"_reg_"), at(L"_resp_")})) != none)
        return m_model.GetCommandState(command + p);
    if ((p = at(L"_wav_")) != none)
        return m_waveDisplay.GetCommandState(command + p);
    // Only the two display switches have a state of their own. They are disabled while m_trd or
    // the waveform display is shown, even if RawShown is set.
    if (at(L"_emb_") != none) {
        if (at(L"_showraw=") == none && at(L"_display=") == none)
            return ToolStateNormal;
        if (m_trd.Shown || m_waveDisplay.Shown)
            return ToolStateDisabled;
        return m_emb.RawShown ? ToolStateOn : ToolStateNormal;
    }
    int state = ToolStateNormal;
    // These two tests do not return, so "_icp_" overrides a state found for "_set_". The model is
    // given the whole command here, not a tail.
    if ((p = at(L"_set_")) != none)
        state = GetCommandState(command + p);
    if (at(L"_icp_") != none)
        state = m_model.GetCommandState(command);
    return state;
}

// Stores a fresh state in each counted tool and returns 1 if at least one differs from normal,
// otherwise 0. It draws nothing; callers follow it with DrawToolPanel when the change must be
// seen.
int CChildView::UpdateToolStates()
{
    int any = 0;
    for (int i = 0; i < m_tools.Count; ++i) {
        ToolRecord& tool = m_tools.Tools[i];
        tool.State = ToolStateFor(tool.Command);
        any |= tool.State != ToolStateNormal;
    }
    return any;
}

// Answers for the "_ebook_" and "_set_" commands, which this class owns itself. The tests follow
// one another without an else, so a later match replaces an earlier state.
int CChildView::GetCommandState(const wchar_t* tail)
{
    if (tail == nullptr)
        return ToolStateNormal;
    const std::wstring_view t(tail);
    int state = ToolStateNormal;
    if (Contains(t, L"_clicksound_"))
        state = g_ClickSoundOn ? ToolStateOn : ToolStateNormal;
    // The font commands are disabled at the ends of the range: the larger one from step 11 up, the
    // smaller one at step 1 and below.
    if (Contains(t, L"_font+") && m_ebook.FontStep >= 11)
        state = ToolStateDisabled;
    if (Contains(t, L"_font-") && m_ebook.FontStep < 2)
        state = ToolStateDisabled;
    if (Contains(t, L"_kyviset_") && m_dopplerView.ColourImageMode)
        state = ToolStateOn;
    if (Contains(t, L"_emb_") && m_emb.RawShown)
        state = ToolStateOn;
    if (Contains(t, L"_helptrdsel_") && !m_trd.Shown)
        state = ToolStateDisabled;
    return state;
}

// ---------------------------------------------------------------- drawing

CRect CChildView::ToolScreenBox(int tool) const
{
    // Converts a record from picture pixels to view pixels. The fraction is cut off after scaling
    // and before the offset is added: at scale 1.5 a Left of 33 gives 49.5 and so SplitX + 49. An
    // unknown tool or a missing kit gives an empty box.
    if (tool < 0 || tool >= MaxTools || !g_pDrawKit)
        return CRect();
    const ToolRecord& t = m_tools.Tools[tool];
    const float s = m_toolPanelScale;
    const int split = g_pDrawKit->SplitX;
    return CRect(split + static_cast<int>(t.Left * s), m_toolPanelTop + static_cast<int>(t.Top * s),
                 split + static_cast<int>(t.Right * s), m_toolPanelTop + static_cast<int>(t.Bottom * s));
}

// A height of 0 or below marks a panel that is not drawn. The height is tested first because the
// rectangle may still hold the values of an earlier drawing.
bool CChildView::ToolPanelHolds(int x, int y) const
{
    return m_toolPanelHeight > 0.0f && m_toolPanelRect.PtInRect(CPoint(x, y));
}

// Composes the whole panel off screen, in the order picture, compartment marks, state marks, then
// copies it to the view in one step and writes the message line on top. It also sets the panel's
// scale, top and rectangle, on which hit tests and text boxes depend, and ends the page column at
// the panel's top.
void CChildView::DrawToolPanel()
{
    if (!g_DrawingEnabled || !g_pDrawKit) {
        m_toolPanelHeight = -2.0f;
        return;
    }
    // Without a picture there is no panel to draw or to click.
    if (!m_toolPicture || m_toolPicture->IsNull()) {
        m_toolPanelHeight = -2.0f;
        m_toolPanelRect.SetRectEmpty();
        // Together with the empty rectangle this puts the panel below any real mouse position.
        m_toolPanelTop = INT_MAX;
        return;
    }
    CDrawKit& kit = *g_pDrawKit;
    // The picture is fitted to the column's width and its height follows. With SplitX 1000 and
    // PageRight 1399 the width is 400; a picture of 800 by 300 then gets scale 0.5 and height 150,
    // and with PaneBottom 900 the top lies at 900 - 150 + 2 = 752.
    m_toolPanelWidth = static_cast<float>(kit.PageRight - kit.SplitX + 1);
    m_toolPanelScale = m_toolPanelWidth / static_cast<float>(m_toolPicture->GetWidth());
    m_toolPanelHeight = static_cast<float>(m_toolPicture->GetHeight()) * m_toolPanelScale;
    const float s = m_toolPanelScale;
    const int w = std::max(1, static_cast<int>(m_toolPanelWidth));
    const int h = std::max(1, static_cast<int>(m_toolPanelHeight));
    m_toolPanelTop = kit.PaneBottom - h + PanelTopOffset_px;

    // The off-screen panel grows with wide screens so the copy never leaves it.
    const int needW = std::max(PanelBitmapMinWidth, w + PanelStripe_px);
    const int needH = std::max(PanelBitmapMinHeight, h);
    // Made again only when too small, so most redraws reuse the bitmap.
    if (m_toolBitmap.Width() < needW || m_toolBitmap.Height() < needH)
        m_toolBitmap.CreateBitmap(needW, needH);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    mem.SelectObject(&m_toolBitmap);
    mem.FillSolidRect(0, 0, w + PanelStripe_px, h, PanelColour);
    m_toolPicture->Draw(mem, CRect(0, 0, w, h));

    auto scaled = [s](int v) { return static_cast<int>(static_cast<float>(v) * s); };
    // The middle is taken in whole picture pixels before scaling: edges 2 and 33 give 17, which is
    // 8 at scale 0.5.
    auto centre = [&](const ToolRecord& t) {
        return CPoint(scaled((t.Left + t.Right) / 2), scaled((t.Top + t.Bottom) / 2));
    };
    auto circle = [&](CPoint c, int r) { mem.Ellipse(c.x - r, c.y - r, c.x + r, c.y + r); };

    const int set = m_toolShownSet;
    if (set == ToolSetSah) {
        const int r = static_cast<int>(SahCircleRadius * s);
        const int target = g_pActiveImg ? g_pActiveImg->LastInsonCompartment : 0;
        for (int i = 0; i < m_tools.Count; ++i) {
            const ToolRecord& t = m_tools.Tools[i];
            // Tools without a compartment get no circle, nor do those whose pair has no curve.
            // OnToolPanelClick applies the same curve test, so both places have to change
            // together.
            if (t.Compartment == Compartment::None ||
                (!m_trd.SahMcaCurve && InPair(t.Compartment, McaPair)) ||
                (!m_trd.SahAcaCurve && InPair(t.Compartment, AcaPair)))
                continue;
            mem.SelectObject(s > SahPenScaleLimit ? &kit.PenLightGrey2 : &kit.PenSilver);
            mem.SelectStockObject(NULL_BRUSH);
            circle(centre(t), r);
            if (t.Compartment == target) {
                // The lowest bit of the compartment number picks the colour, odd numbers getting
                // SahLeftColour. The filled circle marks the compartment last used by the active
                // image.
                CBrush fill((t.Compartment & 1) ? SahLeftColour : SahRightColour);
                mem.SelectObject(&fill);
                circle(centre(t), r);
            }
        }
    }
    if (set == ToolSetWav) {
        const int dot = static_cast<int>(WaveDotRadius * s);
        const int R = static_cast<int>(WaveMarkerRadius * s);
        for (int i = 0; i < m_tools.Count; ++i) {
            const ToolRecord& t = m_tools.Tools[i];
            if (t.Compartment == Compartment::None)
                continue;
            const CPoint c = centre(t);
            // These two slots get no white dot and no connecting line, only the channel's coloured
            // marker placed beside the tool.
            const bool pressureOnly =
                t.Compartment == Compartment::CppSlot || t.Compartment == Compartment::IcpSlot;
            if (!pressureOnly)
                mem.FillEllipse(ColorRefToARGB(White), float(c.x - dot), float(c.y - dot), float(2 * dot),
                                float(2 * dot));
            for (int ch = 0; ch < WaveChannelCount; ++ch) {
                if (m_waveDisplay.Segment[ch] != t.Compartment || m_waveDisplay.Variable[ch] == WaveOff)
                    continue;
                // Each channel has its own side of the tool, so several channels on one
                // compartment stay visible: 0 left, 1 above, 2 right, 3 below. At scale 1 the
                // radius R is 7 and channel 0 sits 14 px to the left.
                const CPoint offsets[WaveChannelCount] = {{-2 * R, 0}, {0, -2 * R}, {2 * R, 0}, {0, 2 * R}};
                CPoint m = c + offsets[ch];
                if (t.Compartment == Compartment::IcpSlot)
                    m = CPoint(c.x - 5 * R, c.y);
                if (t.Compartment == Compartment::CppSlot)
                    m = CPoint(c.x + 5 * R, c.y);
                const ARGB colour = ColorRefToARGB(WaveChannelColours[ch]);
                if (!pressureOnly)
                    mem.DrawLine(colour, 2.0f, float(c.x), float(c.y), float(m.x), float(m.y));
                mem.FillEllipse(colour, float(m.x - R), float(m.y - R), float(2 * R), float(2 * R));
            }
        }
    }

    // The fraction is cut off, so scale 0.5 gives a bar of 2 px and a scale below 0.2 gives height
    // 0.
    const int barHeight = static_cast<int>(OnBarHeightPerScale_px * s);
    for (int i = 0; i < m_tools.Count; ++i) {
        const ToolRecord& t = m_tools.Tools[i];
        const CRect box(scaled(t.Left), scaled(t.Top), scaled(t.Right), scaled(t.Bottom));
        const int state = t.State;
        // The bar, frame and disabled bits are looked at only when the marked bit is set too.
        if (!(state & ToolStateBitMarked))
            continue;
        if (state & ToolStateBitBar) {
            CPen framePen(PS_SOLID, 1, OnBarFrame);
            CBrush bar(OnBarFill);
            mem.SelectObject(&framePen);
            mem.SelectObject(&bar);
            mem.Rectangle(box.left, box.bottom - barHeight, box.right, box.bottom);
        }
        if (state & ToolStateBitFrame) {
            mem.SelectObject(&kit.PenWhite2);
            mem.SelectStockObject(NULL_BRUSH);
            mem.Rectangle(box);
        }
        // Comes last so that the cover dims the bar and frame as well as the picture.
        if (state & ToolStateBitDisabled)
            mem.FillAlphaRect(box, PanelColour, DisabledCoverAlpha);
    }

    CDC* dc = GetViewDC();
    if (dc)
        dc->BitBlt(kit.SplitX - 1, m_toolPanelTop, w + PanelCopyExtra_px, h, &mem, 0, 0, SRCCOPY);
    // Only the picture's width counts for the mouse; the strip copied to its right is left out.
    m_toolPanelRect = CRect(kit.SplitX - 1, m_toolPanelTop, kit.SplitX - 1 + w, m_toolPanelTop + h);
    // The copy covered the readout boxes: the next tick writes them again instead of
    // leaving the picture's placeholder until the next beat (once a beat has been measured).
    if (m_toolReadoutCount > 0 && m_model.MeanAbp > 0.0f)
        m_model.ReadoutRefresh = 1;

    // Has to follow the copy, which would otherwise paint over the text. The title at the end of
    // the method is the counterpart for kind 0.
    if (m_toolMessageIndex >= 0 && m_toolMessageKind != 0)
        DrawToolMessage(dc, m_toolMessageText, m_toolMessageColour);

    // The page column ends where the panel starts.
    if (!(g_pActiveImg && g_pActiveImg->DesignOpen))
        kit.PageTop = 0;
    // Same value as m_toolPanelTop, so page and panel meet without a gap. The column height
    // depends on both edges and is worked out after them.
    kit.PageBottom = kit.PaneBottom - h + PanelTopOffset_px;
    m_ebook.ColumnHeight = kit.PageBottom - kit.PageTop;
    // Content that fits the column cannot be scrolled, so an offset left from a smaller column is
    // dropped; otherwise the page would stay shifted.
    if (m_ebook.ContentHeight <= m_ebook.ColumnHeight)
        m_ebook.ScrollOffset = 0;

    if (m_toolMessageKind == 0)
        DrawToolMessage(dc, m_toolTitle, MessageColour);
}

// Writes one line into the box of the "set_msg_" tool and does nothing in a set without such a
// tool or while no panel is drawn. It keeps no copy of the text, so the caller draws it again
// after each panel copy.
void CChildView::DrawToolMessage(CDC* dc, const std::wstring& text, COLORREF colour)
{
    if (!dc || !g_DrawingEnabled || !g_pDrawKit || m_toolMessageIndex < 0 || m_toolPanelHeight <= 0.0f)
        return;
    const CRect box = ToolScreenBox(m_toolMessageIndex);
    CFont& font = g_pDrawKit->FontToolMessage;
    // A box 30 px high gives a 26 px font, and one of 10 px would give 6 and is raised to 10.
    const int height = std::clamp(box.Height() - MessageFontInset_px, MessageFontMin_px, MessageFontMax_px);
    if (!font.GetSafeHandle() ||
        font.GetHeight() != height)  // follows the box, made again only when it changes
        font.Create(height, FW_NORMAL, false, L"Calibri");
    DrawBoxText(dc, box, font, text, colour, TA_LEFT | TA_BOTTOM,
                CPoint(box.left + MessageTextLeft_px, box.bottom - MessageTextBottom_px));
}

// With show set and a tool under the mouse it writes that tool's hint; otherwise it puts the line
// back to its resting text. A warning still on hold blocks both, and so does a posted message
// until its kind is back to 0.
void CChildView::DrawToolHint(CDC* dc, int show)
{
    if (m_toolWarningHold > 0)
        return;
    if (m_toolMessageKind > 0) {
        m_hintShown = 0;
        return;
    }
    if (show && m_hoverTool >= 0 && m_hoverTool < MaxTools) {
        std::wstring hint;
        // The line holds a single row, so carriage returns are dropped and line feeds become
        // spaces.
        for (wchar_t c : m_toolHints[m_hoverTool])
            if (c != L'\r')
                hint.push_back(c == L'\n' ? L' ' : c);
        DrawToolMessage(dc, hint, MessageColour);
        return;
    }
    m_hintShown = 0;
    if (m_trd.Shown && m_trd.SahMode) {
        std::wstring text = GetLangText(TextSahDay);
        const size_t dollar = text.find(L'$');
        // The "$" and the character after it are replaced by the day, padded to two places: "Day
        // $$" with day 7 becomes "Day  7". When "$" is the last character, only that one is
        // replaced. Only the first 10 characters are considered.
        if (dollar != std::wstring::npos && dollar < 10) {
            wchar_t day[8];
            std::swprintf(day, 8, L"%2d", m_trd.SahCurrentDay);
            text.replace(dollar, std::min<size_t>(2, text.size() - dollar), day);
        }
        DrawToolMessage(dc, text, SahHintColour);
    } else {
        // The set's title comes back in place of the hint, so the line never stays blank.
        DrawToolMessage(dc, m_toolTitle, MessageColour);
    }
}

// Does work only after ReadoutRefresh was raised, by the model or by DrawToolPanel after its copy
// covered the boxes. Slots run from 1, and an empty slot falls to the default case.
void CChildView::DrawReadouts()
{
    if (!m_model.ReadoutRefresh)
        return;
    m_model.ReadoutRefresh = 0;
    CDC* dc = GetViewDC();
    for (int slot = 1; slot <= m_toolReadoutCount && slot <= MaxToolReadouts; ++slot) {
        const int tool = m_toolReadoutTool[slot];
        switch (m_toolReadoutKind[slot]) {
        case ReadoutAbp:
            DrawReadoutText(dc, tool,
                            GetLangText(TextMapLabel) + L": " + FormatNoDecimals(m_model.MeanAbp) +
                                GetLangText(TextMapUnit),
                            ReadoutAbpColour);
            break;
        case ReadoutHypercapnia: {
            // A gain of 0 would make the division meaningless, so "--" is shown instead.
            const float gain = m_model.HyperGain;
            const std::wstring value = gain != 0.0f ? FormatNoDecimals(m_model.SetpointOffset / gain) : L"--";
            DrawReadoutText(dc, tool, GetLangText(TextHyperLabel) + value + L" %", ReadoutHyperColour);
            break;
        }
        case ReadoutCsfBolus:
            DrawReadoutText(dc, tool, FormatNoDecimals(m_model.BolusVolume) + L"ml", ReadoutBolusColour);
            break;
        default: break;
        }
    }
}

// Writes a centred value into one tool's box. The tool index may be -1 for a slot nobody filled,
// and the range test catches that before the box is worked out.
void CChildView::DrawReadoutText(CDC* dc, int tool, const std::wstring& text, COLORREF colour)
{
    if (m_toolReadoutCount <= 0 || !dc || !g_DrawingEnabled || !g_pDrawKit || tool < 0 ||
        tool >= m_tools.Count || m_toolPanelHeight <= 0.0f)
        return;
    const CRect box = ToolScreenBox(tool);
    CFont& font = g_pDrawKit->FontToolReadout;
    // Made again when the panel's scale changed the box (a resize or a split drag).
    const int height = std::clamp(box.Height() - ReadoutFontInset_px, ReadoutFontMin_px, ReadoutFontMax_px);
    if (!font.GetSafeHandle() || height != m_readoutFontHeight) {
        font.DeleteObject();
        font.Create(height, FW_NORMAL, false, L"Calibri");
        m_readoutFontHeight = height;
    }
    DrawBoxText(dc, box, font, text, colour, TA_CENTER | TA_BOTTOM,
                CPoint((box.left + box.right) / 2, box.bottom));
}

// ---------------------------------------------------------------- hover and clicks

void CChildView::OnToolPanelMouseMove(CDC* dc, int x, int y)
{
    // Records are kept in picture pixels, so the mouse position is brought back to that scale
    // before the search. With SplitX 1000 and scale 0.5, x = 1100 becomes 200. A scale of 0 means
    // that no panel has been drawn and would make the division fail.
    if (m_toolWarningHold > 0 || !g_pDrawKit || m_toolPanelScale <= 0.0f)
        return;
    const float inverse = 1.0f / m_toolPanelScale;
    const int px = static_cast<int>(static_cast<float>(x - g_pDrawKit->SplitX) * inverse);
    const int py = static_cast<int>(static_cast<float>(y - m_toolPanelTop) * inverse);
    int hit = -1;
    // The first tool that holds the point wins, and a disabled one counts too, so its hint can
    // still be read.
    for (int i = 0; i < m_tools.Count && hit < 0; ++i)
        if (m_tools.Tools[i].Holds(px, py))
            hit = i;
    if (hit >= 0) {
        if (!m_toolHandCursor) {
            SetViewCursor(1);
            m_toolHandCursor = 1;
        }
        // Entering another tool drops the message first, because DrawToolHint returns early while
        // a kind above 0 is set. The tick counter starts again for the new tool.
        if (hit != m_hoverTool) {
            m_toolMessageKind = 0;
            DrawToolHint(dc, 0);
            m_hoverTicks = 0;
        }
        m_hoverTool = hit;
        return;
    }
    if (m_hintShown) {
        DrawToolHint(dc, 0);
        m_hintShown = 0;
    }
    m_hoverTicks = 0;
    m_hoverTool = -1;
    // The flag remembers which cursor is set, so SetViewCursor is called on a change only and not
    // on each move.
    if (m_toolHandCursor) {
        SetViewCursor(0);
        m_toolHandCursor = 0;
    }
}

// Finds the tools under the point and runs their commands. The loop does not stop at a hit, so
// overlapping tools each get their turn; disabled ones are passed over.
void CChildView::OnToolPanelClick(int x, int y)
{
    if (!g_pDrawKit || m_toolPanelScale <= 0.0f || !m_toolPicture)
        return;
    const int px = static_cast<int>(static_cast<float>(x - g_pDrawKit->SplitX) / m_toolPanelScale);
    const int py = static_cast<int>(static_cast<float>(y - m_toolPanelTop) / m_toolPanelScale);
    // A visible hint is taken away first. On touch the tap is used up by that, and a second tap is
    // needed to run the tool.
    if (m_hintShown) {
        DrawToolHint(GetViewDC(), 0);
        m_hintShown = 0;
        m_hoverTool = -1;
        m_hoverTicks = 0;
        if (m_touchActive)
            return;
    }
    bool executed = false;
    const int count = m_tools.Count;
    for (int i = 0; i < count && i < MaxTools; ++i) {
        const ToolRecord& tool = m_tools.Tools[i];
        if (!tool.Holds(px, py) || (tool.State & ToolStateBitDisabled))
            continue;
        const int compartment = tool.Compartment;
        const int channel = std::clamp(m_waveDisplay.SelectedChannel, 0, WaveChannelCount - 1);
        // These slots carry pressure only, so a selected channel that shows another variable is
        // switched to pressure and the display is asked for a new layout. A channel that is off
        // stays off here.
        if ((compartment == Compartment::CppSlot || compartment == Compartment::IcpSlot) &&
            m_waveDisplay.Shown) {
            const int v = m_waveDisplay.Variable[channel];
            if (v != WaveOff && v != WavePressure) {
                m_waveDisplay.Variable[channel] = WavePressure;
                m_waveDisplay.RelayoutRequest = 1;
            }
        }
        if (m_trd.Shown &&
            ((!m_trd.SahMcaCurve && InPair(compartment, McaPair)) ||
             (!m_trd.SahAcaCurve && InPair(compartment, AcaPair))))
            continue;
        // A command may reload the table, so it runs from a copy.
        wchar_t command[ToolCommandChars];
        std::copy(std::begin(tool.Command), std::end(tool.Command), command);
        command[ToolCommandChars - 1] = L'\0';
        if (std::wcslen(command) < static_cast<size_t>(MinToolCommandChars))
            continue;
        // Handled on the spot instead of through the dispatcher: the selected waveform channel
        // gets the compartment and shows its pressure. g_ToolRefresh leaves the redraw to
        // UpdateToolPanel, since executed stays false on this path.
        if (std::wcsstr(command, L"_art=")) {
            const int c = CCirculationModel::CompartmentFromCommandName(command);
            if (c > Compartment::None) {
                m_waveDisplay.Segment[channel] = c;
                m_waveDisplay.Variable[channel] = WavePressure;
                g_ToolRefresh = 1;
            }
            continue;
        }
        ExecuteCommand(command);
        executed = true;
        m_hoverTicks = 0;
        m_hoverTool = -1;
    }
    // Redraws at once so that the click shows its effect without waiting for the next tick.
    if (executed) {
        UpdateToolStates();
        DrawToolPanel();
    }
}

// ---------------------------------------------------------------- "_set_" commands

void CChildView::OnToolSetCommand(const wchar_t* part)
{
    // The keys are tested one after another, so one command can act on several of them, though a
    // request for the set already current returns and skips the rest. SwitchToSet changes only the
    // number; UpdateToolPanel loads the set later.
    if (part == nullptr)
        return;
    const std::wstring_view c(part);
    auto has = [&](const wchar_t* key) { return Contains(c, key); };

    if (has(L"_cancel") || has(L"_contract"))
        SwitchToSet(ToolSetDef);
    if (has(L"_expand"))
        SwitchToSet(ToolSetTxt);
    if (const size_t p = c.find(L"_txt="); p != std::wstring_view::npos) {
        // "_txt=" is 5 characters long, so the number starts at p + 5. The mask keeps 9 bits: 600
        // becomes 88, and 512 becomes 0, which UpdateToolPanel treats as no text.
        const int n = ParseIntAfterEq(c, static_cast<int>(p) + 5);
        if (n > 0)
            m_toolPendingText = n & PendingTextMask;
    }
    if (has(L"_dopset") && !m_trd.Shown) {
        if (SetNumber() == ToolSetDop)
            return;
        if (m_dopplerView.DopplerShown) {
            SwitchToSet(ToolSetDop);
        } else {
            // With the Doppler view hidden this branch only shows it and asks for a new layout;
            // the set number is not changed here.
            m_dopplerView.DopplerShown = 1;
            m_dopplerView.RelayoutRequest = 1;
        }
    }
    if (has(L"_insoset")) {
        if (SetNumber() == ToolSetIns)
            return;
        if (CImg* img = g_pActiveImg) {
            if (img->Shown) {
                SwitchToSet(ToolSetIns);
            } else {
                img->Shown = 1;
                img->RelayoutOnly = 1;
                // LoadView works on the same image that supplied the code, so it gets a copy.
                // wcsncpy writes no ending zero when the source fills the space, hence the
                // explicit one.
                wchar_t code[ViewCodeChars];
                std::wcsncpy(code, img->ViewCode(), ViewCodeChars - 1);
                code[ViewCodeChars - 1] = L'\0';
                img->LoadView(code, GetViewDC());
            }
        }
    }
    if (has(L"_ebookset") || has(L"_txtset")) {
        if (SetNumber() == ToolSetTxt)
            return;
        SwitchToSet(ToolSetTxt);
    }
    if (has(L"_trdset")) {
        if (SetNumber() == ToolSetTrd)
            return;
        SwitchToSet(ToolSetTrd);
    }
    if (has(L"_wavset")) {
        // Without this return a second "_wavset" would store the waveform set as its own
        // predecessor, and "_backset" could no longer leave it.
        if (SetNumber() == ToolSetWav)
            return;
        m_waveDisplay.PreviousToolSet = SetNumber();
        SwitchToSet(ToolSetWav);
        LayoutPageArrows();
    }
    struct Remembered {
        const wchar_t* key;
        int set;
    };
    // The position in this table is also the index into m_model.PreviousToolSet, and "_backset"
    // below uses the same 0, 1 and 2. Reordering the entries would send the user back to the wrong
    // set.
    constexpr Remembered protocolSets[3] = {
        {L"_vmrset", ToolSetVmr}, {L"_carset", ToolSetCar}, {L"_icpset", ToolSetIcp}};
    for (int k = 0; k < 3; ++k) {
        if (!has(protocolSets[k].key))
            continue;
        if (SetNumber() == protocolSets[k].set) {
            g_ToolRefresh = 1;
            return;
        }
        m_model.PreviousToolSet[k] = SetNumber();
        SwitchToSet(protocolSets[k].set);
        break;
    }
    if (has(L"_sahset")) {
        if (SetNumber() == ToolSetSah) {
            g_ToolRefresh = 1;
            return;
        }
        SwitchToSet(ToolSetSah);
    }
    if (has(L"_backset")) {
        // Only the sets that remember a predecessor can go back; in the others the command changes
        // nothing.
        switch (SetNumber()) {
        case ToolSetWav: SwitchToSet(m_waveDisplay.PreviousToolSet & ToolSetNumberMask); break;
        case ToolSetVmr: SwitchToSet(m_model.PreviousToolSet[0] & ToolSetNumberMask); break;
        case ToolSetCar: SwitchToSet(m_model.PreviousToolSet[1] & ToolSetNumberMask); break;
        case ToolSetIcp: SwitchToSet(m_model.PreviousToolSet[2] & ToolSetNumberMask); break;
        default: break;
        }
    }
    if (has(L"_gettoc"))
        OpenPage(L"_TOC_");
    if (has(L"_reload")) {
        // OpenPage is given a copy, because opening a page may change CurrentPageName while the
        // pointer is still in use.
        const std::wstring name = m_ebook.CurrentPageName;
        OpenPage(name.c_str());
    }
    if (has(L"_backlink"))
        OnPageLinkCommand(L"_page_backlink");
}
