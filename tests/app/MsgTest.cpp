/*
 * Drives a yes/no confirmation dialog through its question and answer cycle. A test poses a
 * question for an action, settles it by button, mouse click or close box, and then polls for the
 * result. Accepting yields the action's own number, refusing yields 0, and MsgNoAnswer means there
 * is nothing to collect. The wording comes from the shared LanguageTable, which is filled before
 * each test and cleared afterwards so that no text leaks into the next one.
 */
#include "app/kit/Msg.h"

#include "app/kit/Language.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

namespace {

class MsgDialog : public testing::Test {
protected:
    static void SetUpTestSuite() { PlatformInit(true); }
    void SetUp() override
    {
        // Three entries are questions, one per action; 41 is the title and 42 and 43 are the
        // button captions.
        ParseLanguageText(L"<#0029>Reset readings?<#0040>Save display?<#0041>Please confirm<#0042>Yes"
                          L"<#0043>No<#0076>Save PI?<#0099>");
    }
    void TearDown() override { LanguageTable.Clear(); }
};

TEST_F(MsgDialog, CreatedHiddenWithTheLanguageTexts)
{
    CMsg msg;
    EXPECT_EQ(msg.Answer, MsgNoAnswer);
    ASSERT_TRUE(msg.Create());
    EXPECT_EQ(msg.Created, 1);
    EXPECT_EQ(msg.Shown, 0);
    EXPECT_EQ(msg.Message[MsgActionSaveDisplay], L"Save display?");
    EXPECT_EQ(msg.Message[MsgActionSahReset], L"Reset readings?");
    EXPECT_EQ(msg.Message[MsgActionSavePi], L"Save PI?");
    EXPECT_EQ(msg.Title[MsgActionSavePi], L"Please confirm");
    EXPECT_EQ(msg.OkCaption, L"Yes");
    EXPECT_EQ(msg.CancelCaption, L"No");
}

TEST_F(MsgDialog, AnswersAreTakenOnce)
{
    struct Case {
        const char* name;
        int action;
        bool ok;
        int expected;
    };
    // A refusal gives 0 whatever was asked, so the caller learns the action only from an
    // acceptance.
    const Case cases[] = {
        {"save display, OK", MsgActionSaveDisplay, true, MsgActionSaveDisplay},
        {"SAH reset, OK", MsgActionSahReset, true, MsgActionSahReset},
        {"PI, cancel", MsgActionSavePi, false, 0},
    };
    CMsg msg;
    msg.Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        msg.AskConfirmation(c.action);
        EXPECT_EQ(msg.Shown, 1);
        EXPECT_EQ(msg.Text, msg.Message[c.action]);
        EXPECT_EQ(msg.TakeAnswer(), MsgNoAnswer) << "nothing before the user answers";
        c.ok ? msg.OnOK() : msg.OnCancel();
        EXPECT_EQ(msg.Shown, 0);
        EXPECT_EQ(msg.TakeAnswer(), c.expected);
        EXPECT_EQ(msg.TakeAnswer(), MsgNoAnswer) << "taken once";
    }
}

TEST_F(MsgDialog, OnlyTheLastQuestionIsAnswered)
{
    // There is no queue: the second question replaces the first, whose action is never reported.
    CMsg msg;
    msg.Create();
    msg.AskConfirmation(MsgActionSaveDisplay);
    msg.AskConfirmation(MsgActionSavePi);
    EXPECT_EQ(msg.Text, L"Save PI?");
    msg.OnOK();
    EXPECT_EQ(msg.TakeAnswer(), MsgActionSavePi);
}

TEST_F(MsgDialog, ButtonsAndCloseBox)
{
    CMsg msg;
    msg.Create();
    msg.AskConfirmation(MsgActionSahReset);
    msg.OnLButtonDown(0, msg.CancelRect().CenterPoint());
    EXPECT_EQ(msg.TakeAnswer(), 0);
    msg.AskConfirmation(MsgActionSahReset);
    msg.OnLButtonDown(0, CPoint(1, 1));  // beside the buttons: nothing
    EXPECT_EQ(msg.Shown, 1);
    msg.OnLButtonDown(0, msg.OkRect().CenterPoint());
    EXPECT_EQ(msg.TakeAnswer(), MsgActionSahReset);
    msg.AskConfirmation(MsgActionSahReset);
    EXPECT_TRUE(msg.OnClose());
    EXPECT_EQ(msg.TakeAnswer(), 0) << "the close box cancels";
    // Disjoint rectangles ensure that one click cannot both accept and refuse.
    CRect overlap;
    EXPECT_FALSE(overlap.IntersectRect(msg.OkRect(), msg.CancelRect()));
}

TEST_F(MsgDialog, WorksWithoutAWindow)
{
    CMsg msg;  // not created: the answer logic still holds
    msg.AskConfirmation(MsgActionSaveDisplay);
    msg.OnOK();
    EXPECT_EQ(msg.TakeAnswer(), MsgActionSaveDisplay);
    // 99 has no message of its own, so the text has to come out empty.
    msg.AskConfirmation(99);  // unknown action: empty question, no crash
    EXPECT_TRUE(msg.Text.empty());
}

}  // namespace
