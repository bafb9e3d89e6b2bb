/*
 * Supplies the window that the platform tests share. TestWindow hands its log to the platform as
 * window data, LoggingProc fetches it for each message, records the message and then lets the
 * test's handler or the default procedure answer, and MessageLog filters the record.
 */
#include "window_fixture.h"

#include <gtest/gtest.h>

std::vector<uint32_t> MessageLog::Ids(std::vector<uint32_t> skip) const
{
    std::vector<uint32_t> ids;
    for (const PlatMessage &message : messages) {
        bool skipped = false;
        for (uint32_t id : skip)
            skipped = skipped || message.nMessage == id;
        if (!skipped)
            ids.push_back(message.nMessage);
    }
    return ids;
}

std::vector<PlatMessage> MessageLog::Of(uint32_t id) const
{
    std::vector<PlatMessage> found;
    for (const PlatMessage &message : messages) {
        if (message.nMessage == id)
            found.push_back(message);
    }
    return found;
}

intptr_t LoggingProc(const PlatMessage *message)
{
    void *data = nullptr;
    EXPECT_EQ(PlatGetWindowData(message->hWnd, &data), PLAT_OK);
    auto *log = static_cast<MessageLog *>(data);
    // Recorded before the handler runs, so messages the handler claims are logged too.
    log->messages.push_back(*message);
    intptr_t result = 0;
    if (log->handler && log->handler(*message, &result))
        return result;
    return PlatDefWindowProc(message);
}

TestWindow::TestWindow(PlatRect place, uint32_t style, const char *title)
{
    PlatWindowDesc desc = {title, place, style, LoggingProc, &m_log};
    m_status = PlatCreateWindow(&desc, &m_handle);
}

TestWindow::~TestWindow()
{
    // A test may already have closed the window, so it is destroyed only if it still exists.
    if (PlatIsWindow(m_handle))
        PlatDestroyWindow(m_handle);
}

void Pump()
{
    int code = 0;
    EXPECT_EQ(PlatPumpMessages(&code), 0) << "unexpected quit request, code " << code;
}
