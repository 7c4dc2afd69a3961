// Recalculation requests (message 32770): those waiting together run once.
#include <QTest>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "window/main_frame.h"
#include "window_test_util.h"

using namespace wintest;

// Opens an example document in a real frame, posts requests through the hook in the application
// context, and compares the frame's recalculation counter before and after the event loop turns.
TEST(MainFrameRecalculate, TwoWaitingRequestsRecalculateOnce) {
  CPWSettings settings;
  AppContext& context = GetAppContext();
  CPWSettings* previous = context.settings;
  context.settings = &settings;
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    CPenwickDoc* doc =
        frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    ASSERT_TRUE(doc);
    // Events left over from opening run here, so the baseline count below already includes any
    // recalculation they cause.
    QTest::qWait(0);
    const int before = frame.GetRecalculationCount();

    settings.m_optionFlags |= 0x4;
    doc->m_bRecalculate = true;
    ASSERT_TRUE(context.postRecalculate);
    context.postRecalculate();
    context.postRecalculate();
    // Posting only queues the request; nothing is recalculated until the event loop runs.
    EXPECT_EQ(frame.GetRecalculationCount(), before);
    QTest::qWait(0);
    EXPECT_EQ(frame.GetRecalculationCount(), before + 1);
    EXPECT_FALSE(doc->m_bRecalculate);
    // Nothing pending: nothing done.
    context.postRecalculate();
    QTest::qWait(0);
    EXPECT_EQ(frame.GetRecalculationCount(), before + 1);
    // Automatic recalculation off: the request stays pending.
    settings.m_optionFlags &= ~0x4;
    doc->m_bRecalculate = true;
    context.postRecalculate();
    QTest::qWait(0);
    EXPECT_EQ(frame.GetRecalculationCount(), before + 1);
    EXPECT_TRUE(doc->m_bRecalculate);
  }
  // The hook is empty again once the frame is destroyed, and the local settings stay installed
  // until after that.
  EXPECT_FALSE(context.postRecalculate);
  context.settings = previous;
}
