/*
 * Checks that a message box takes its answer from the queue first and from its default button once
 * the queue is empty, while a BoxCapture records what was shown. With no capture the headless
 * backend prints the box to stderr instead, and a backend lacking the function yields
 * PLAT_ANSWER_NONE.
 */
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "tests/support/box_capture.h"

TEST(MessageBox, RecordsEveryBoxAndAnswersFromTheQueue)
{
    BoxCapture boxes;
    // One answer is queued for two boxes, so the second has to fall back on its default.
    boxes.Answer(PLAT_ANSWER_NO);
    int first = PlatMessageBox(nullptr, "Question", "Save changes?", PLAT_BOX_YES_NO);
    int second = PlatMessageBox(nullptr, "Note", "Done", PLAT_BOX_OK | PLAT_BOX_ICON_INFORMATION);

    EXPECT_EQ(first, PLAT_ANSWER_NO);
    EXPECT_EQ(second, PLAT_ANSWER_OK); // queue empty: the default button
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Question");
    EXPECT_EQ(seen[0].text, "Save changes?");
    EXPECT_EQ(seen[0].style, unsigned(PLAT_BOX_YES_NO));
    EXPECT_EQ(seen[0].answer, PLAT_ANSWER_NO);
    EXPECT_EQ(seen[1].style, unsigned(PLAT_BOX_OK | PLAT_BOX_ICON_INFORMATION));
}

TEST(MessageBox, DefaultAnswerFollowsTheDefaultButton)
{
    struct Case {
        unsigned style;
        int answer;
    } cases[] = {
        {PLAT_BOX_OK, PLAT_ANSWER_OK},
        {PLAT_BOX_OK | PLAT_BOX_ICON_WARNING, PLAT_ANSWER_OK},
        {PLAT_BOX_YES_NO, PLAT_ANSWER_YES},
        {PLAT_BOX_YES_NO | PLAT_BOX_DEFAULT_SECOND, PLAT_ANSWER_NO},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatDefaultAnswer(c.style), c.answer) << "style " << c.style;
}

TEST(MessageBox, UntakenBoxesArePrintedAndAnsweredByDefault)
{
    // No BoxCapture exists here, so the box counts as untaken and the count below stays 0.
    testing::internal::CaptureStderr();
    int answer = PlatMessageBox(nullptr, "Halotrope Warning", "low memory",
                                PLAT_BOX_YES_NO | PLAT_BOX_DEFAULT_SECOND);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, PLAT_ANSWER_NO);
    EXPECT_EQ(printed, "Halotrope Warning: low memory\n");
    EXPECT_EQ(PlatHeadlessBoxCount(), 0);
}

TEST(MessageBox, BackendWithoutBoxesAnswersUnsupported)
{
    // The copy lets one function be removed without touching the headless backend itself.
    PlatBackend bare = *PlatHeadlessBackend();
    bare.pszName = "bare";
    bare.MessageBox = nullptr;
    PlatSetBackend(&bare);
    int answer = PlatMessageBox(nullptr, "caption", "text", PLAT_BOX_OK);
    // Passing nullptr brings the headless backend back before bare goes out of scope, as the last
    // check confirms.
    PlatSetBackend(nullptr);
    EXPECT_EQ(answer, PLAT_ANSWER_NONE);
    EXPECT_STREQ(PlatActiveBackend()->pszName, "headless");
}
