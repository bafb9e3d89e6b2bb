// The Qt backend's table, its start, the loop's waiting in Qt's event loop,
// the clock and the screen.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <chrono>
#include <cstring>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace plat_qt {

namespace {

uint32_t Milliseconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Runs Qt's event loop until it has handled something, a wake-up included,
// or the time is up. Widgets of destroyed windows that were busy then go
// now.
void WaitForEvents(int32_t timeoutMs)
{
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        limit.start(timeoutMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WakeUp()
{
    if (QAbstractEventDispatcher *dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();
}

int GetScreen(PlatScreen *screen)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary == nullptr)
        return PLAT_E_FAILED;
    QRect whole = primary->geometry();
    QRect work = primary->availableGeometry();
    *screen = {whole.width(), whole.height(), work.width(), work.height(), primary->depth()};
    return PLAT_OK;
}

// The style's sizes; the window manager may draw other frames.
int GetFrameMetrics(PlatFrameMetrics *metrics)
{
    QStyle *style = QApplication::style();
    if (style == nullptr)
        return PLAT_E_FAILED;
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    *metrics = {style->pixelMetric(QStyle::PM_TitleBarHeight), frame, frame,
                style->pixelMetric(QStyle::PM_ScrollBarExtent)};
    return PLAT_OK;
}

const PlatBackend kQt = {
    "qt",
    ShowMessageBox,
    Milliseconds,
    CreateWidget,
    DestroyWidget,
    ShowWidget,
    PlaceWidget,
    SetWidgetTitle,
    WaitForEvents,
    WakeUp,
    DrawIntoWidget,
    SetWidgetCursor,
    GetScreen,
    nullptr, // file dialogs: not yet on this backend
    AcceptWidgetDrops,
    GetFrameMetrics,
    SetWidgetScrollBar,
    SetWidgetCapture,
    FillWidgetRect,
};

} // namespace

} // namespace plat_qt

using namespace plat_qt;

extern "C" {

const PlatBackend *PlatQtBackend(void)
{
    return &kQt;
}

int PlatQtStart(int *argc, char **argv)
{
    if (argc == nullptr)
        return PLAT_E_ARGUMENT;
    if (QCoreApplication::instance() == nullptr)
        new QApplication(*argc, argv); // lives as long as the program
    PlatSetBackend(&kQt);
    return PLAT_OK;
}

int PlatQtReadWindow(PlatWindow window, const PlatRect *area, uint32_t *pixels)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    if (area == nullptr || pixels == nullptr || area->nX < 0 || area->nY < 0 ||
        area->nWidth < 0 || area->nHeight < 0 || area->nWidth > widget->width() - area->nX ||
        area->nHeight > widget->height() - area->nY)
        return PLAT_E_ARGUMENT;
    QRect rect(area->nX, area->nY, area->nWidth, area->nHeight);
    QImage painted = widget->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    if (painted.width() != area->nWidth || painted.height() != area->nHeight)
        return PLAT_E_FAILED;
    for (int y = 0; y < area->nHeight; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        for (int x = 0; x < area->nWidth; ++x)
            pixels[static_cast<size_t>(y) * area->nWidth + x] = row[x] & 0x00FFFFFFu;
    }
    return PLAT_OK;
}

} // extern "C"
