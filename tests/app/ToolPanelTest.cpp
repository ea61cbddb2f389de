// The tool panel: file decoding and refusals, hints, readout kinds, the state
// queries, clicks, hover hints, the message tool and the "_set_" group.

#include "FrameFixture.h"

#include "app/ToolPanel.h"
#include "app/kit/StatusMessage.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A ".def" image with count tools; tool i at (10 i, 0, 10 i + 10, 20) with its command.
std::vector<uint8_t> MakeDef(int count, const std::vector<std::wstring>& commands,
                             size_t size = ToolSetFileBytes)
{
    // The zero fill matters: commands that are not given read as empty, and given ones get their
    // terminator from it.
    std::vector<uint8_t> b(size, 0);
    // Writes a 32-bit value low byte first; 300 becomes 2C 01 00 00. The unsigned cast gives
    // negative counts their two's complement bytes. A value that does not fit whole is dropped, so
    // the same code can build images that are too short.
    auto put = [&](size_t at, int32_t v) {
        if (at + 4 <= b.size())
            for (int k = 0; k < 4; ++k)
                b[at + k] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
    };
    // The size field keeps the nominal size even when the image is longer or shorter, so the
    // wrong-size cases differ in their real length.
    put(0, ToolSetFileBytes);
    put(4, count);
    // All records get a rectangle, whatever count says, so that cases can also place a command in
    // a record beyond the used ones.
    for (int i = 0; i < MaxTools; ++i) {
        const size_t r = 8 + static_cast<size_t>(i) * ToolRecordBytes;
        put(r, 10 * i);
        put(r + 4, 0);
        put(r + 8, 10 * i + 10);
        put(r + 12, 20);
        if (i < static_cast<int>(commands.size()))
            for (size_t k = 0; k < commands[i].size() && r + ToolCommandOffset + 2 * k + 1 < b.size(); ++k) {
                // UTF-16, low byte first. No terminator is written, so a command of
                // ToolCommandChars characters fills its field and stays unterminated, which the
                // refusal cases rely on.
                b[r + ToolCommandOffset + 2 * k] = static_cast<uint8_t>(commands[i][k] & 0xff);
                b[r + ToolCommandOffset + 2 * k + 1] = static_cast<uint8_t>(commands[i][k] >> 8);
            }
    }
    return b;
}

// Each case starts from a table with a known mark. A refusal must leave that mark and the count
// untouched, which shows that the decoder does not write before it has accepted the whole file.
TEST(ToolSetFile, DecodingRefusesBadFilesAndKeepsTheTable)
{
    const std::wstring full(ToolCommandChars, L'x');  // no room for the terminating zero
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ToolDefError expected;
    };
    // The count is tested on both sides of its limits. The last two cases place the same
    // unterminated text in record 1: with a count of 2 it is in use and refused, with a count of 1
    // it is accepted.
    const Case cases[] = {
        {"good", MakeDef(3, {L"_set_msg_", L"_dop_freeze=2_", L"_set_cancel_"}), ToolDefError::None},
        {"72 tools", MakeDef(72, {}), ToolDefError::None},
        {"short file", MakeDef(3, {}, ToolSetFileBytes - 1), ToolDefError::WrongSize},
        {"long file", MakeDef(3, {}, ToolSetFileBytes + 160), ToolDefError::WrongSize},
        {"empty file", {}, ToolDefError::WrongSize},
        {"no tools", MakeDef(0, {}), ToolDefError::BadCount},
        {"73 tools", MakeDef(73, {}), ToolDefError::BadCount},
        {"negative count", MakeDef(-5, {}), ToolDefError::BadCount},
        {"unterminated used command", MakeDef(2, {L"_set_msg_", full}), ToolDefError::Unterminated},
        {"unterminated unused command", MakeDef(1, {L"_set_msg_", full}), ToolDefError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolSetTable table;
        ResetToolSetTable(table);
        // The mark that a refused file must not overwrite.
        std::wcscpy(table.Tools[0].Command, L"before");
        const ToolDefError e = DecodeToolSetFile(c.bytes.data(), c.bytes.size(), table);
        EXPECT_EQ(e, c.expected);
        if (e != ToolDefError::None) {
            EXPECT_EQ(table.Count, 1);
            EXPECT_STREQ(table.Tools[0].Command, L"before");
            continue;
        }
        // Covers unused records too. In the case with the unterminated unused command, the decoder
        // has to put the zero there itself, since the file holds none.
        for (int i = 0; i < MaxTools; ++i)
            EXPECT_EQ(table.Tools[i].Command[ToolCommandChars - 1], L'\0');
        EXPECT_EQ(table.Tools[1].Left, 10);
        EXPECT_EQ(table.Tools[1].Right, 20);
        EXPECT_EQ(table.Tools[1].Bottom, 20);
    }
    ToolSetTable table;
    const std::vector<uint8_t> good = MakeDef(3, {L"_set_msg_", L"_dop_freeze=2_"});
    ASSERT_EQ(DecodeToolSetFile(good.data(), good.size(), table), ToolDefError::None);
    EXPECT_EQ(table.Count, 3);
    EXPECT_STREQ(table.Tools[1].Command, L"_dop_freeze=2_");
    // The rectangle is half-open: tool 1 covers x from 10 to 19, so x = 20 belongs to tool 2 alone
    // and neighbours do not both answer a click.
    EXPECT_TRUE(table.Tools[1].Holds(10, 0));
    EXPECT_FALSE(table.Tools[1].Holds(20, 0));   // right edge exclusive
    EXPECT_FALSE(table.Tools[1].Holds(15, 20));  // bottom edge exclusive
}

TEST(ToolSetFile, ResetTableHasOneDefaultTool)
{
    ToolSetTable table;
    ResetToolSetTable(table);
    EXPECT_EQ(table.Count, 1);
    EXPECT_EQ(table.TotalSize, 11528);
    // Looks at record 5, although Count is 1: the reset also gives unused records the default
    // rectangle and an empty command.
    EXPECT_EQ(table.Tools[5].Left, 2);
    EXPECT_EQ(table.Tools[5].Right, 37);
    EXPECT_EQ(table.Tools[5].Command[0], L'\0');
}

TEST(ToolSetFile, HintText)
{
    std::wstring hints[MaxTools];
    std::wstring title;

    // 75 separators: 74 hints between them, 69 kept.
    std::wstring text = L"\xFEFFTitle\r\n";
    // Builds "<>h0<>h1" and so on up to h74. No separator follows h74, so it is not a hint.
    for (int i = 0; i < 75; ++i)
        text += L"<>h" + std::to_wstring(i);
    EXPECT_EQ(ParseToolHintText(text, &title, hints), MaxToolHints);
    // The byte order mark before the title is not part of it.
    EXPECT_EQ(title, L"Title");
    EXPECT_EQ(hints[0], L"h0");
    EXPECT_EQ(hints[68], L"h68");
    EXPECT_TRUE(hints[69].empty());

    // No CR: no title; the text after the last separator is no hint.
    std::wstring none[MaxTools];
    EXPECT_EQ(ParseToolHintText(L"junk<>first<>second<>tail", &title, none), 2);
    // The variable still held "Title" from the first parse, so the parser must clear it when it
    // finds none.
    EXPECT_TRUE(title.empty());
    EXPECT_EQ(none[0], L"first");
    EXPECT_EQ(none[1], L"second");
    EXPECT_TRUE(none[2].empty());

    std::wstring empty[MaxTools];
    EXPECT_EQ(ParseToolHintText(L"", &title, empty), 0);
}

TEST(ToolSetFile, NamesAndReadoutKinds)
{
    // Numbers outside 0 to 9 give an empty string, not null.
    EXPECT_STREQ(ToolSetName(0), L"SetDef");
    EXPECT_STREQ(ToolSetName(9), L"SetICP");
    EXPECT_STREQ(ToolSetName(10), L"");
    EXPECT_STREQ(ToolSetName(-1), L"");
    struct Case {
        const wchar_t* text;
        int kind;
    };
    // The word decides, not the digit: "rpt=1" appears with three different results. When both
    // "dcsf" and "abp" occur, "dcsf" wins.
    const Case cases[] = {{L"set_rpt=1_abp_", ReadoutAbp},           {L"set_rpt=2_CO_", ReadoutCardiacOutput},
                          {L"set_rpt=3_3H_", ReadoutHypercapnia},    {L"set_rpt=4_dcsf_", ReadoutCsfBolus},
                          {L"set_rpt=1_dcsf_abp_", ReadoutCsfBolus}, {L"set_rpt=1_", ReadoutNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(ReadoutKindOf(c.text), c.kind);
    }
}

// Adds to the frame fixture a way to swap the shown tools for small known ones, a mapping from
// picture to client points, and a disposable program folder whose set files a test may damage.
class ToolPanelView : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // The counter is global and outlives a test, so tests that compare it with 1 need it
        // cleared.
        g_ToolRefresh = 0;
    }
    void TearDown() override
    {
        // Undoes UseTempImgFolder() first, so that the base teardown and later tests see the real
        // program folder. The temporary files go last.
        SetProgramFolder(L"" KYV_TEST_PROGRAM_DIR);
        FrameFixture::TearDown();
        // The path stays empty in tests that did not call UseTempImgFolder(), and then there is
        // nothing to delete.
        if (!m_tempDir.empty())
            fs::remove_all(m_tempDir);
    }

    void StartAndPaint()
    {
        // A fatal assertion in a called function returns only from that function; the macro makes
        // this helper stop as well.
        ASSERT_NO_FATAL_FAILURE(FrameFixture::StartAndPaint());
        ASSERT_EQ(View().m_toolShownSet, 0);
    }

    // Replaces the shown tools by rectangles of the picture and their commands.
    void SetTools(const std::vector<std::pair<CRect, std::wstring>>& tools)
    {
        CChildView& v = View();
        // The reset clears what the loaded set left in the records, such as states and
        // compartments, before the new tools are filled in.
        ResetToolSetTable(v.m_tools);
        v.m_tools.Count = static_cast<int>(tools.size());
        for (size_t i = 0; i < tools.size(); ++i) {
            ToolRecord& t = v.m_tools.Tools[i];
            t.Left = tools[i].first.left;
            t.Top = tools[i].first.top;
            t.Right = tools[i].first.right;
            t.Bottom = tools[i].first.bottom;
            // wcsncpy adds no terminator to a text that is too long, so commands passed here
            // should be shorter than ToolCommandChars - 1.
            std::wcsncpy(t.Command, tools[i].second.c_str(), ToolCommandChars - 1);
        }
        // The tools bypass the loader, so its follow-up work is done by hand, in this order: the
        // scan derives compartments, the message tool and readout slots from the commands, then
        // the states are found, then the panel is drawn with them.
        v.ScanToolCommands();
        v.UpdateToolStates();
        v.DrawToolPanel();
    }

    // Client point of a point of the set's picture.
    CPoint ClientOf(int px, int py)
    {
        const CChildView& v = View();
        // Uses the scale and top of the panel as last drawn, so call this after SetTools(). Adding
        // 0.5 rounds to the nearest pixel: at a scale of 0.5, px = 75 gives 37.5 + 0.5 = 38 pixels
        // right of SplitX.
        const float s = v.m_toolPanelScale;
        return CPoint(g_pDrawKit->SplitX + static_cast<int>(px * s + 0.5f),
                      v.m_toolPanelTop + static_cast<int>(py * s + 0.5f));
    }

    // A program folder with only "Img/" (for the refusals): copies of the generated sets.
    void UseTempImgFolder()
    {
        // The folder carries the name of the running test, so tests do not share files.
        m_tempDir = fs::path(KYV_TEST_BINARY_DIR) / "test-config" / "toolpanel-img" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Starts from nothing on each call; a test can call this again to get undamaged copies.
        fs::remove_all(m_tempDir);
        fs::create_directories(m_tempDir / "Img");
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        for (const auto& e : fs::directory_iterator(fs::path(KYV_TEST_PROGRAM_DIR) / "Img"))
            if (e.path().filename().string().rfind("Set", 0) == 0)
                fs::copy_file(e.path(), m_tempDir / "Img" / e.path().filename());
        SetProgramFolder(Utf8ToWide(m_tempDir.string() + "/"));
    }

    void WriteImg(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(
            WriteFileAtomic(Utf8ToWide((m_tempDir / "Img" / name).string()), bytes.data(), bytes.size()));
    }

    fs::path m_tempDir;
};

// A failed switch must be all or nothing: table, hints, picture and set number stay those of set
// 0, whether the table or only the picture is at fault.
TEST_F(ToolPanelView, RefusedSetsKeepThePreviousOneUsable)
{
    StartAndPaint();
    CChildView& v = View();
    UseTempImgFolder();
    // Copies taken while set 0 is shown; all cases compare against them.
    const ToolSetTable before = v.m_tools;
    const std::wstring hint0 = v.m_toolHints[0];

    struct Case {
        const char* name;
        const char* file;  // replaced (or removed when bytes is empty and remove is set)
        std::vector<uint8_t> bytes;
        bool remove;
        const wchar_t* caption;
    };
    const std::wstring full(ToolCommandChars, L'y');
    // Captions are compared exactly, including the space at the end of the ".def" one, which the
    // ".png" one lacks. In the missing picture case the table itself is good, so the view must not
    // keep it once the picture fails.
    const Case cases[] = {
        {"wrong size", "SetDop.def", MakeDef(3, {L"_set_msg_"}, 11000), false, L"Error in Tools.def "},
        {"73 tools", "SetDop.def", MakeDef(73, {L"_set_msg_"}), false, L"Error in Tools.def "},
        {"no tools", "SetDop.def", MakeDef(0, {}), false, L"Error in Tools.def "},
        {"unterminated", "SetDop.def", MakeDef(2, {L"_set_msg_", full}), false, L"Error in Tools.def "},
        {"missing def", "SetDop.def", {}, true, L"Error in Tools.def "},
        {"missing picture", "SetDop.png", {}, true, L"Error in Tools.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repairs what the case before damaged. Without it, "missing picture" would meet the
        // ".def" file that "missing def" removed and report the wrong error.
        UseTempImgFolder();
        if (c.remove)
            fs::remove(m_tempDir / "Img" / c.file);
        else
            WriteImg(c.file, c.bytes);
        const int boxes = GetMessageBoxCount();
        g_ToolSetIndex = ToolSetDop;
        Tick();
        EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
        EXPECT_EQ(GetLastMessageBoxCaption(), c.caption);
        EXPECT_EQ(GetLastMessageBoxText(),
                  L"Could not open: " + Utf8ToWide(m_tempDir.string()) + L"/Img/SetDop");
        // Set 0 stays shown, usable and drawn; the number goes back to it.
        EXPECT_EQ(v.m_toolShownSet, 0);
        // The mask leaves just the set number; the index can carry other bits above it.
        EXPECT_EQ(g_ToolSetIndex & ToolSetNumberMask, 0);
        EXPECT_EQ(v.m_tools.Count, before.Count);
        EXPECT_STREQ(v.m_tools.Tools[1].Command, before.Tools[1].Command);
        EXPECT_EQ(v.m_toolHints[0], hint0);
        ASSERT_TRUE(v.m_toolPicture);
        EXPECT_GT(v.m_toolPanelHeight, 0.0f);
        // No second box on the following ticks.
        NormalTicks(2);
        // The number is back at the shown set, so later ticks have no switch to retry. Had it
        // stayed on the bad set, a box could appear on each tick.
        EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
    }
    // Good files again: the set loads.
    UseTempImgFolder();
    g_ToolSetIndex = ToolSetDop;
    Tick();
    EXPECT_EQ(v.m_toolShownSet, ToolSetDop);
}

TEST_F(ToolPanelView, FirstSetMissingDrawsNoPanel)
{
    // No set was ever shown: nothing is drawn or clicked, and no crash.
    Open();
    RunStartup();
    // The folder must be swapped before the first set loads; this confirms that startup alone has
    // not loaded one.
    ASSERT_EQ(View().m_toolShownSet, -1);
    UseTempImgFolder();
    fs::remove(m_tempDir / "Img" / "SetDef.png");
    // Runs past the first paint, where the load of set 0 is tried and fails.
    NormalTicks(FirstPaintTicks + 2);
    CChildView& v = View();
    EXPECT_EQ(GetLastMessageBoxCaption(), L"Error in Tools.png");
    EXPECT_EQ(v.m_toolShownSet, -1);
    EXPECT_FALSE(v.m_toolPicture);
    // A negative height stands for "no panel"; the calls below must cope with it and with the
    // empty picture.
    EXPECT_LT(v.m_toolPanelHeight, 0.0f);
    v.DrawToolPanel();
    v.OnLButtonDown(0, CPoint(1800, 1070));
    v.OnLButtonUp(0, CPoint(1800, 1070));
    NormalTicks(2);
}

TEST_F(ToolPanelView, StatesOfRepresentativeCommands)
{
    StartAndPaint();
    CChildView& v = View();
    struct Case {
        const char* name;
        const wchar_t* command;
        int clickSound, trendShown, rawShown, waveShown, fontStep;
        int expected;
    };
    // Font steps run from 1 to 11, and the tool is disabled just at the end it would move past.
    // For the raw view, a shown trend or wave display outranks the view's own state: the row with
    // both trend and raw set expects disabled, not on.
    const Case cases[] = {
        {"click sound on", L"_ebook_clicksound_", 1, 0, 0, 0, 4, ToolStateOn},
        {"click sound off", L"_ebook_clicksound_", 0, 0, 0, 0, 4, ToolStateNormal},
        {"largest font", L"_ebook_font+_", 1, 0, 0, 0, 11, ToolStateDisabled},
        {"font can grow", L"_ebook_font+_", 1, 0, 0, 0, 10, ToolStateNormal},
        {"smallest font", L"_ebook_font-_", 1, 0, 0, 0, 1, ToolStateDisabled},
        {"trend help, no trend", L"_set_helptrdsel_", 1, 0, 0, 0, 4, ToolStateDisabled},
        {"trend help with trend", L"_set_helptrdsel_", 1, 1, 0, 0, 4, ToolStateNormal},
        {"raw view, trend shown", L"_emb_showraw=2_", 1, 1, 1, 0, 4, ToolStateDisabled},
        {"raw view, wave shown", L"_emb_display=1_", 1, 0, 0, 1, 4, ToolStateDisabled},
        {"raw view shown", L"_emb_showraw=2_", 1, 0, 1, 0, 4, ToolStateOn},
        {"raw view hidden", L"_emb_showraw=2_", 1, 0, 0, 0, 4, ToolStateNormal},
        {"other emboli key", L"_emb_embdemo_", 1, 0, 1, 0, 4, ToolStateNormal},
        {"no state query", L"_pdf_file:a.pdf_", 1, 0, 0, 0, 4, ToolStateNormal},
        {"set switch", L"_set_dopset_", 1, 0, 0, 0, 4, ToolStateNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets all five inputs, so no row depends on the one before it.
        g_ClickSoundOn = c.clickSound;
        v.m_trd.Shown = c.trendShown;
        v.m_emb.RawShown = c.rawShown;
        v.m_waveDisplay.Shown = c.waveShown;
        v.m_ebook.FontStep = c.fontStep;
        EXPECT_EQ(v.ToolStateFor(c.command), c.expected);
    }
    // The display flags are cleared because the owners are asked next, in an otherwise ordinary
    // view.
    v.m_trd.Shown = v.m_emb.RawShown = v.m_waveDisplay.Shown = 0;
    // The owners answer their own groups; the first prefix in the fixed order decides.
    const wchar_t* owned[] = {L"_dop_freeze=2_",  L"_dop_pi=2_",      L"_velt_stop=2_",     L"_img_axial=2_",
                              L"_trd_display=0_", L"_wav_display=2_", L"_acmd_pathoshow=2_"};
    for (const wchar_t* cmd : owned) {
        SCOPED_TRACE(WideToUtf8(cmd));
        const std::wstring_view t(cmd);
        // The expected value comes from the owner itself, so this checks that the question is
        // routed to the right object, not which state that object reports.
        int expected = 0;
        if (t.find(L"_img_") == 0)
            expected = g_pActiveImg->GetCommandState(cmd);
        else if (t.find(L"_dop_") == 0)
            expected = v.m_dopplerView.GetCommandState(cmd);
        else if (t.find(L"_acmd_") == 0)
            expected = v.m_acmd.GetCommandState(cmd);
        else if (t.find(L"_trd_") == 0)
            expected = v.m_trd.GetCommandState(cmd);
        else if (t.find(L"_velt_") == 0)
            expected = v.m_model.GetCommandState(cmd);
        else if (t.find(L"_wav_") == 0)
            expected = v.m_waveDisplay.GetCommandState(cmd);
        EXPECT_EQ(v.ToolStateFor(cmd), expected);
    }
    // A frozen spectrum marks its tool, and "_img_" is asked before "_dop_".
    v.ExecuteCommand(L"_dop_freeze=1_");
    EXPECT_EQ(v.ToolStateFor(L"_dop_freeze=2_"), v.m_dopplerView.GetCommandState(L"_dop_freeze=2_"));
    // "_dop_" stands first in the text, yet the image answers: the fixed order of prefixes counts,
    // not their position in the command.
    EXPECT_EQ(v.ToolStateFor(L"_dop_x_&_img_axial=2_"), g_pActiveImg->GetCommandState(L"_img_axial=2_"));
}

TEST_F(ToolPanelView, ClicksRunToolsInRecordOrderAndSkipDisabledOnes)
{
    StartAndPaint();
    CChildView& v = View();
    // Tools 0 and 1 overlap; tool 2 is disabled (trend help while no trend is shown).
    SetTools({{CRect(0, 0, 100, 50), L"_layout=3"},
              {CRect(50, 0, 150, 50), L"_layout=5"},
              {CRect(200, 0, 300, 50), L"_set_helptrdsel_&_layout=1"},
              {CRect(300, 0, 400, 50), L"_set_"}});
    // Without this the disabled click below could pass for the wrong reason. The state follows
    // from "_set_helptrdsel_" while the trend display is hidden.
    ASSERT_EQ(v.m_tools.Tools[2].State, ToolStateDisabled);
    g_LayoutId = 0;

    // x = 75 lies in both 0 to 99 and 50 to 149. Running only the first tool, or both in reverse
    // order, would end with layout 3, so 5 proves that both ran in record order.
    const CPoint both = ClientOf(75, 25);
    v.OnLButtonDown(0, both);
    v.OnLButtonUp(0, both);
    EXPECT_EQ(g_LayoutId, 5);  // 3 then 5

    // The command also holds "_layout=1", so running it would show up as layout 1.
    const CPoint disabled = ClientOf(250, 25);
    v.OnLButtonDown(0, disabled);
    v.OnLButtonUp(0, disabled);
    EXPECT_EQ(g_LayoutId, 5);

    // A command shorter than six characters does nothing; the panel stays.
    const CPoint shortCmd = ClientOf(350, 25);
    // "_set_" has five characters, one too few.
    v.OnLButtonDown(0, shortCmd);
    EXPECT_EQ(g_LayoutId, 5);

    // Only one overlapping tool.
    const CPoint one = ClientOf(25, 25);
    // The command runs when the button goes down; no release is needed for the layout to change.
    v.OnLButtonDown(0, one);
    EXPECT_EQ(g_LayoutId, 3);
}

TEST_F(ToolPanelView, StatesAreDrawnOnTheTools)
{
    StartAndPaint();
    CChildView& v = View();
    SetTools({{CRect(100, 40, 160, 100), L"_set_msg_"},
              {CRect(200, 40, 260, 100), L"_pdf_file:a.pdf_"},
              {CRect(300, 40, 360, 100), L"_pdf_file:b.pdf_"},
              {CRect(400, 40, 460, 100), L"_pdf_file:c.pdf_"}});
    CDC* dc = v.GetViewDC();
    ASSERT_NE(dc, nullptr);
    const CPoint normalCentre = ClientOf(130, 70);
    // Sampled while all four tools are drawn as SetTools() left them; this is the uncovered colour
    // that the blend below starts from.
    const COLORREF picture = dc->GetPixel(ClientOf(330, 70));
    // States are written directly and UpdateToolStates() is not called, as it would work them out
    // again from the commands.
    v.m_tools.Tools[1].State = ToolStateOn;
    v.m_tools.Tools[2].State = ToolStateDisabled;
    v.m_tools.Tools[3].State = ToolStateSelected;
    const COLORREF before = dc->GetPixel(normalCentre);
    v.DrawToolPanel();
    const float s = v.m_toolPanelScale;
    // Follows the drawn edges, so it differs from ClientOf(): the origin is one pixel further left
    // and fractions are cut off, not rounded. The thin frame and bar could be missed otherwise.
    auto screen = [&](int px, int py) {
        return CPoint(g_pDrawKit->SplitX - 1 + static_cast<int>(px * s),
                      v.m_toolPanelTop + static_cast<int>(py * s));
    };
    // Normal: the picture only.
    EXPECT_EQ(dc->GetPixel(normalCentre), before);
    // On: the orange bar at the bottom of the tool.
    const COLORREF bar = dc->GetPixel(screen(230, 99));
    // Row 99 is the last one inside the tool, since the bottom edge of 100 is exclusive.
    EXPECT_EQ(GetRValue(bar), 255);
    EXPECT_GE(GetGValue(bar), 144);
    EXPECT_LE(GetBValue(bar), 10);
    // Disabled: covered with the panel colour at 232/255.
    const COLORREF cover = dc->GetPixel(screen(330, 70));
    // The weights add up to 255. A panel value of 34 over a picture value of 200 gives (7888 +
    // 4600) / 255 = 48. The tolerance of 3 allows for rounding and for the two samples lying up to
    // a pixel or so apart.
    auto mix = [](int panel, int pic) { return (232 * panel + 23 * pic) / 255; };
    EXPECT_NEAR(GetRValue(cover), mix(34, GetRValue(picture)), 3);
    EXPECT_NEAR(GetGValue(cover), mix(64, GetGValue(picture)), 3);
    EXPECT_NEAR(GetBValue(cover), mix(79, GetBValue(picture)), 3);
    // Selected: a white frame around the tool.
    EXPECT_EQ(dc->GetPixel(screen(400, 70)), RGB(255, 255, 255));
}

TEST_F(ToolPanelView, ArtToolsChooseTheWaveformCompartment)
{
    StartAndPaint();
    CChildView& v = View();
    SetTools({{CRect(0, 0, 100, 50), L"_wav_art=MCA1-R_"}});
    // The expected number comes from the model's own name lookup, so the test does not depend on
    // how compartments are numbered.
    const int c = CCirculationModel::CompartmentFromCommandName(L"_wav_art=MCA1-R_");
    // Zero would mean that the name was not found, and comparing two such results would prove
    // nothing.
    ASSERT_GE(c, 1);
    EXPECT_EQ(v.m_tools.Tools[0].Compartment, c);
    // Channel 2 is selected and given a variable other than 1, so the click has to change both the
    // segment and the variable of that channel.
    v.m_waveDisplay.SelectedChannel = 2;
    v.m_waveDisplay.Variable[2] = 3;
    g_ToolRefresh = 0;
    const CPoint p = ClientOf(50, 25);
    v.OnLButtonDown(0, p);
    EXPECT_EQ(v.m_waveDisplay.Segment[2], c);
    EXPECT_EQ(v.m_waveDisplay.Variable[2], 1);
    EXPECT_EQ(g_ToolRefresh, 1);
}

TEST_F(ToolPanelView, ScanFindsMessageToolAndReadoutSlots)
{
    StartAndPaint();
    CChildView& v = View();
    SetTools({{CRect(0, 0, 10, 10), L"_set_msg_"},
              {CRect(10, 0, 20, 10), L"_set_rpt=12_abp_"},
              {CRect(20, 0, 30, 10), L"_set_rpt=0_dcsf_"},
              {CRect(30, 0, 40, 10), L"_set_msg_second_"}});
    EXPECT_EQ(v.m_toolMessageIndex, 3);  // the last one wins
    // Slots are limited to 1 to 8: "rpt=12" lands in slot 8 and "rpt=0" in slot 1. The count is 8
    // although two tools have readouts, so it is not the number of such tools.
    EXPECT_EQ(v.m_toolReadoutCount, 8);
    EXPECT_EQ(v.m_toolReadoutTool[8], 1);
    EXPECT_EQ(v.m_toolReadoutKind[8], ReadoutAbp);
    EXPECT_EQ(v.m_toolReadoutTool[1], 2);
    EXPECT_EQ(v.m_toolReadoutKind[1], ReadoutCsfBolus);
    // Readouts draw while the model asks and clear its request; a zero gain gives no number.
    v.m_model.HyperGain = 0.0f;
    // Raises the request by hand and draws directly, so the cleared flag below is the work of
    // DrawReadouts().
    v.m_model.ReadoutRefresh = 1;
    v.DrawReadouts();
    EXPECT_EQ(v.m_model.ReadoutRefresh, 0);
}

TEST_F(ToolPanelView, HintAfterRestingOnATool)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_GE(v.m_tools.Count, 3);
    const ToolRecord& t = v.m_tools.Tools[2];
    const CPoint p = ClientOf((t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
    NormalTicks(1);  // the title is shown
    // The pointer alternates between two neighbouring points, so successive moves differ while
    // staying on the tool.
    for (int i = 0; i < 25; ++i)
        v.OnMouseMove(0, CPoint(p.x + (i & 1), p.y));
    EXPECT_EQ(v.m_hoverTool, 2);
    EXPECT_EQ(v.m_toolMessageKind, 0);  // hovering a new tool clears the message
    EXPECT_EQ(v.m_toolHandCursor, 1);
    NormalTicks(8);
    // The wait is exact: after eight ticks there is still no hint, and the ninth brings it.
    EXPECT_EQ(v.m_hintShown, 0);
    NormalTicks(1);
    EXPECT_EQ(v.m_hintShown, 1);
    // Leaving the panel: no tool, and the tick takes the hint away.
    v.OnMouseMove(0, CPoint(100, 100));
    // The hovered tool changes at once with the mouse move, but the hint itself stays until the
    // next tick.
    EXPECT_EQ(v.m_hoverTool, -1);
    NormalTicks(1);
    EXPECT_EQ(v.m_hintShown, 0);

    // A warning holds the message tool for 50 ticks against hovering.
    PostStatusMessage(L"Careful", StatusKindWarning | 1);
    NormalTicks(1);
    EXPECT_EQ(v.m_toolMessageText, L"Careful");
    EXPECT_EQ(v.m_toolMessageColour, RGB(255, 48, 0));
    v.OnMouseMove(0, p);
    // The same point found tool 2 before, so it is the held warning that blocks the hover here.
    EXPECT_EQ(v.m_hoverTool, -1);
    NormalTicks(WarningHoldTicks);
    v.OnMouseMove(0, p);
    EXPECT_EQ(v.m_hoverTool, 2);
}

TEST_F(ToolPanelView, SetCommands)
{
    StartAndPaint();
    CChildView& v = View();
    // Compares set numbers without the higher bits of the index, which the switches keep.
    auto set = [] { return g_ToolSetIndex & ToolSetNumberMask; };

    v.ExecuteCommand(L"_set_expand_");
    EXPECT_EQ(set(), ToolSetTxt);
    v.ExecuteCommand(L"_set_cancel_");
    EXPECT_EQ(set(), ToolSetDef);
    v.ExecuteCommand(L"&_set_expand_");  // not split at position 0
    EXPECT_EQ(set(), ToolSetTxt);
    v.ExecuteCommand(L"_set_contract_");
    EXPECT_EQ(set(), ToolSetDef);

    // "_vmrset" twice only refreshes the second time; "_backset" returns to the set before.
    v.ExecuteCommand(L"_set_trdset_");
    // Coming from the trend set, this switch remembers that set for "_backset".
    v.ExecuteCommand(L"_set_vmrset_");
    EXPECT_EQ(set(), ToolSetVmr);
    g_ToolRefresh = 0;
    // The repeat must not store the VMR set as its own predecessor, or "_backset" below would lead
    // nowhere.
    v.ExecuteCommand(L"_set_vmrset_");
    EXPECT_EQ(set(), ToolSetVmr);
    EXPECT_EQ(g_ToolRefresh, 1);
    v.ExecuteCommand(L"_set_backset_");
    EXPECT_EQ(set(), ToolSetTrd);
    // From a set without memory "_backset" does nothing.
    v.ExecuteCommand(L"_set_backset_");
    EXPECT_EQ(set(), ToolSetTrd);

    v.ExecuteCommand(L"_set_wavset_");
    EXPECT_EQ(set(), ToolSetWav);
    v.ExecuteCommand(L"_set_backset_");
    EXPECT_EQ(set(), ToolSetTrd);

    // Two switches deep: the car set remembers ICP, and ICP still remembers the trend set. A
    // single shared memory would lose the trend set at the second switch.
    v.ExecuteCommand(L"_set_icpset_");
    v.ExecuteCommand(L"_set_carset_");
    v.ExecuteCommand(L"_set_backset_");
    EXPECT_EQ(set(), ToolSetIcp);
    v.ExecuteCommand(L"_set_backset_");
    EXPECT_EQ(set(), ToolSetTrd);

    v.ExecuteCommand(L"_set_sahset_");
    EXPECT_EQ(set(), ToolSetSah);
    v.ExecuteCommand(L"_set_ebookset_");
    EXPECT_EQ(set(), ToolSetTxt);

    // "_dopset" with the Doppler display hidden shows it and keeps the set.
    v.m_dopplerView.DopplerShown = 0;
    v.ExecuteCommand(L"_set_dopset_");
    EXPECT_EQ(set(), ToolSetTxt);
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 1);
    // The display is visible now, so the same command switches the set this time.
    v.ExecuteCommand(L"_set_dopset_");
    EXPECT_EQ(set(), ToolSetDop);
    // ... and not at all while the trend display is shown.
    v.ExecuteCommand(L"_set_cancel_");
    v.m_trd.Shown = 1;
    v.ExecuteCommand(L"_set_dopset_");
    EXPECT_EQ(set(), ToolSetDef);
    // Cleared again because a shown trend display changes how set commands behave.
    v.m_trd.Shown = 0;

    // The high bytes of the index are kept.
    g_ToolSetIndex = 0x300 | ToolSetDef;
    v.ExecuteCommand(L"_set_insoset_");
    // The bits 0x300 must survive while the number below them changes.
    EXPECT_EQ(g_ToolSetIndex, 0x300 | ToolSetIns);
    g_ToolSetIndex = ToolSetIns;

    // "_txt=": 300 stays 300 (300 & 511), 0 changes nothing, and the text is posted on the next tick.
    v.ExecuteCommand(L"_set_txt=300_");
    EXPECT_EQ(v.m_toolPendingText, 300);
    v.ExecuteCommand(L"_set_txt=0_");
    EXPECT_EQ(v.m_toolPendingText, 300);
    v.ExecuteCommand(L"_set_txt=600_");
    // The number is cut to nine bits: 600 - 512 = 88.
    EXPECT_EQ(v.m_toolPendingText, 600 & 511);
    Tick();
    // The tick has used the pending number and cleared it, so the text is posted once.
    EXPECT_EQ(v.m_toolPendingText, 0);

    // A switch loads the new set on the next tick.
    Tick();
    // The index has named this set since the check of the high bytes; the ticks, not the
    // assignment, bring it on screen.
    EXPECT_EQ(v.m_toolShownSet, ToolSetIns);
}

}  // namespace
