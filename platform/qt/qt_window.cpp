// Windows of the Qt backend: the widget that holds a window's picture, its
// events as the window's messages, and bitmaps drawn into the picture.

#include <cstring>
#include <new>

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace plat_qt {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// A white picture of the size; null when it cannot be allocated (a picture
// of no pixels is null too, and fine).
QImage WhitePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it must be filled before it is shown.
    if (!picture.isNull())
        picture.fill(kWhite);
    return picture;
}

// Tells a failed allocation from an empty picture, since both are null: 300 by 200 is a failure, 0
// by 200 is not.
bool PictureFailed(const QImage &picture, int width, int height)
{
    return picture.isNull() && width > 0 && height > 0;
}

// In the 16-bit format each colour has five bits; in the 24-bit one blue comes first in memory.
// Depths not listed are read as 32-bit.
QImage::Format FormatOf(int32_t bitCount)
{
    switch (bitCount) {
    case 8:
        return QImage::Format_Indexed8;
    case 16:
        return QImage::Format_RGB555;
    case 24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

// The bitmap's rows as an image over the caller's pixels, stored row first
// in memory, so the bottom row first. The pixels are only read; the image
// is made over writable data so that giving it a colour table does not copy
// them.
QImage WrapBitmap(const PlatBitmap &bitmap, const uint32_t *colors)
{
    // Nothing is copied, so the image is usable just as long as the caller's pixels are.
    QImage image(static_cast<uchar *>(const_cast<void *>(bitmap.pBits)), bitmap.nWidth,
                 bitmap.nHeight, bitmap.nStride, FormatOf(bitmap.nBitCount));
    if (bitmap.nBitCount == 8 && !image.isNull()) {
        QList<QRgb> table(256);
        // An 8-bit bitmap needs 256 colours from the caller; other depths do not read them. The
        // top byte is set to make each one opaque: 0x00FF8000 becomes 0xFFFF8000.
        for (int v = 0; v < 256; ++v)
            table[v] = 0xFF000000u | colors[v];
        image.setColorTable(table);
    }
    return image;
}

// Where the job draws in the picture.
QRect TargetOf(const PlatDrawJob &job)
{
    return QRect(job.nDestX, job.nDestY, job.rcSource.nWidth, job.rcSource.nHeight);
}

// 32-bit pixels, the form every rendered view takes, go into the (32-bit)
// picture row by row, each made opaque as the picture's format has it: the
// painter's mirrored draw of them took several times as long as a copy.
// Only the part the picture holds is drawn (all of it unless the picture
// could not grow with the widget).
void CopyRows32(const PlatDrawJob &job, QImage *picture)
{
    const QRect place = TargetOf(job).intersected(picture->rect());
    const PlatBitmap &bitmap = *job.pBitmap;
    const auto *bits = static_cast<const uint8_t *>(bitmap.pBits);
    const int32_t firstColumn = job.rcSource.nX + (place.x() - job.nDestX);
    const int32_t firstRow = job.rcSource.nY + (place.y() - job.nDestY);
    uchar *lines = picture->bits();
    const qsizetype lineBytes = picture->bytesPerLine();
    for (int dy = 0; dy < place.height(); ++dy) {
        const size_t storedRow = static_cast<size_t>(bitmap.nHeight - 1 - (firstRow + dy));
        const uint8_t *in =
            bits + storedRow * bitmap.nStride + 4 * static_cast<size_t>(firstColumn);
        auto *out = reinterpret_cast<QRgb *>(lines + (place.y() + dy) * lineBytes) + place.x();
        for (int x = 0; x < place.width(); ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, in + 4 * static_cast<size_t>(x), sizeof pixel);
            out[x] = pixel | 0xFF000000u;
        }
    }
}

// Other depths through the painter, from the caller's pixels as they are.
// Stored rows go bottom up: the image is drawn mirrored, its first row at
// the bottom of its place.
int PaintRows(const PlatDrawJob &job, QImage *picture)
{
    const PlatBitmap &bitmap = *job.pBitmap;
    QImage image = WrapBitmap(bitmap, job.pColors);
    if (image.isNull())
        return PLAT_E_MEMORY;
    QPainter painter(picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRect(TargetOf(job));
    painter.translate(job.nDestX - job.rcSource.nX, job.nDestY - job.rcSource.nY + bitmap.nHeight);
    painter.scale(1, -1);
    painter.drawImage(0, 0, image);
    return PLAT_OK;
}

} // namespace

// The constructor cannot report that the picture failed to allocate, so CreateWidget checks it
// afterwards.
SurfaceWidget::SurfaceWidget(PlatWindow window, const PlatWindowDesc &desc)
    : m_window(window), m_picture(WhitePicture(desc.rcPlace.nWidth, desc.rcPlace.nHeight))
{
    // Qt will not clear the background before painting, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QString::fromUtf8(desc.pszTitle != nullptr ? desc.pszTitle : ""));
    setGeometry(desc.rcPlace.nX, desc.rcPlace.nY, desc.rcPlace.nWidth, desc.rcPlace.nHeight);
}

bool SurfaceWidget::ResizePicture(int width, int height)
{
    // One placement gets here twice, from PlaceWidget and from the resize event it causes; the
    // second call ends here.
    if (m_picture.width() == width && m_picture.height() == height)
        return true;
    QImage resized = WhitePicture(width, height);
    if (PictureFailed(resized, width, height))
        return false;
    // Going from 100 by 80 to 60 by 120 keeps the top left 60 by 80 and leaves the 40 rows below
    // white. A null image cannot be painted on, so an empty size skips the copy.
    if (!resized.isNull() && !m_picture.isNull()) {
        QPainter painter(&resized);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_picture);
    }
    // The old picture is replaced last, so a failed allocation leaves it intact.
    m_picture = resized;
    return true;
}

void SurfaceWidget::Retire()
{
    // Cleared before hiding, because hide() can itself raise events, and their handlers would
    // still message the window.
    m_window = nullptr;
    hide();
    // Inside one of the widget's own handlers, deleting at once would destroy the object its
    // callers are still running in; deleteLater waits for the event loop. After the direct delete
    // no member may be touched.
    if (m_eventDepth > 0)
        deleteLater();
    else
        delete this;
}

// Counts the events being handled so that Retire knows whether the widget is in use. It is a
// counter because handling one event can deliver another to the same widget.
bool SurfaceWidget::event(QEvent *event)
{
    // The object is gone when this call returns, so lowering the counter afterwards would write to
    // freed memory.
    if (event->type() == QEvent::DeferredDelete)
        return QWidget::event(event); // deletes the widget: nothing to count
    ++m_eventDepth;
    bool handled = QWidget::event(event);
    --m_eventDepth;
    return handled;
}

void SurfaceWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_picture.size() != size()) // the picture could not grow with the widget
        painter.fillRect(event->rect(), Qt::white);
    painter.drawImage(event->rect().topLeft(), m_picture, event->rect());
}

// The core compares the report with the place it has stored, so repeating an unchanged place sends
// no message.
void SurfaceWidget::ReportPlace()
{
    if (m_window == nullptr)
        return;
    QRect place = geometry();
    PlatRect rect = {place.x(), place.y(), place.width(), place.height()};
    PlatCoreWindowPlaced(m_window, &rect);
}

void SurfaceWidget::resizeEvent(QResizeEvent *)
{
    ResizePicture(width(), height()); // on failure the old picture stays
    PlaceScrollBar();
    ReportPlace();
}

// The bar covers the bottom rows of the client area.
void SurfaceWidget::PlaceScrollBar()
{
    if (m_scrollBar == nullptr)
        return;
    PlatFrameMetrics frame = {};
    PlatGetFrameMetrics(&frame);
    m_scrollBar->setGeometry(0, height() - frame.nScrollBarHeight, width(),
                             frame.nScrollBarHeight);
}

void SurfaceWidget::PostScrollAction(int action)
{
    if (m_window == nullptr || m_scrollBar == nullptr)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        PlatPostMessage(m_window, PLAT_MSG_HSCROLL, PLAT_SCROLL_LINE_BACK, 0);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        PlatPostMessage(m_window, PLAT_MSG_HSCROLL, PLAT_SCROLL_LINE_FORWARD, 0);
        break;
    case QAbstractSlider::SliderPageStepSub:
        PlatPostMessage(m_window, PLAT_MSG_HSCROLL, PLAT_SCROLL_PAGE_BACK, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        PlatPostMessage(m_window, PLAT_MSG_HSCROLL, PLAT_SCROLL_PAGE_FORWARD, 0);
        break;
    case QAbstractSlider::SliderMove:
        PlatPostMessage(m_window, PLAT_MSG_HSCROLL, PLAT_SCROLL_THUMB,
                        m_scrollBar->sliderPosition());
        break;
    default:
        break;
    }
}

bool SurfaceWidget::ShowScrollBar(const PlatScrollBar &bar)
{
    if (m_scrollBar == nullptr) {
        m_scrollBar = new (std::nothrow) QScrollBar(Qt::Horizontal, this);
        if (m_scrollBar == nullptr)
            return false;
        QObject::connect(m_scrollBar, &QAbstractSlider::actionTriggered, this,
                         [this](int action) { PostScrollAction(action); });
        PlaceScrollBar();
    }
    // The program's own settings are no requests of the user.
    QSignalBlocker quiet(m_scrollBar);
    m_scrollBar->setRange(bar.nMin, bar.nMax);
    m_scrollBar->setValue(bar.nPos);
    m_scrollBar->setVisible(bar.bShown != 0);
    return true;
}

void SurfaceWidget::moveEvent(QMoveEvent *)
{
    ReportPlace();
}

void SurfaceWidget::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from hiding the widget. If the procedure destroys the window
    // during the message, Retire defers the deletion, since this event is still counted.
    event->ignore(); // the window's procedure decides
    if (m_window != nullptr)
        PlatSendMessage(m_window, PLAT_MSG_CLOSE, 0, 0, nullptr);
}

void SurfaceWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && m_window != nullptr)
        PlatSendMessage(m_window, PLAT_MSG_ACTIVATE, isActiveWindow() ? 1 : 0, 0, nullptr);
    QWidget::changeEvent(event);
}

// The key code goes first and the characters follow. A key without a code still types: an accented
// letter may give just a character message. The text is split into code points, so one outside the
// 16-bit range is one message, not two.
void SurfaceWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_window == nullptr)
        return;
    uint32_t code = KeyCode(event->key(), event->modifiers());
    if (code != 0)
        PlatPostMessage(m_window, PLAT_MSG_KEY_DOWN, code, ModifierFlags(event->modifiers()));
    for (char32_t character : event->text().toUcs4())
        PlatPostMessage(m_window, PLAT_MSG_CHAR, character, 0);
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (m_window == nullptr)
        return;
    uint32_t code = KeyCode(event->key(), event->modifiers());
    if (code != 0)
        PlatPostMessage(m_window, PLAT_MSG_KEY_UP, code, ModifierFlags(event->modifiers()));
}

// Puts button and modifier bits into one word and the rounded position, relative to the widget,
// into the other.
void SurfaceWidget::PostMouse(uint32_t message, QMouseEvent *event, uintptr_t buttons)
{
    if (m_window == nullptr)
        return;
    QPoint at = event->position().toPoint();
    uintptr_t flags = buttons | static_cast<uintptr_t>(ModifierFlags(event->modifiers()));
    PlatPostMessage(m_window, message, flags, PlatMakePoint(at.x(), at.y()));
}

void SurfaceWidget::mousePressEvent(QMouseEvent *event)
{
    PostMouse(PLAT_MSG_BUTTON_DOWN, event, ButtonFlags(event->button()));
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent *event)
{
    PostMouse(PLAT_MSG_BUTTON_UP, event, ButtonFlags(event->button()));
}

void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    PostMouse(PLAT_MSG_DOUBLE_CLICK, event, ButtonFlags(event->button()));
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent *event)
{
    // A move passes all the buttons held, while press, release and double click pass the one that
    // changed.
    PostMouse(PLAT_MSG_MOUSE_MOVE, event, ButtonFlags(event->buttons()));
}

SurfaceWidget *WidgetOf(PlatWindow window)
{
    // The core gives null for a window of another backend, which is what makes this cast valid.
    return static_cast<SurfaceWidget *>(PlatCoreNativeWindow(window, PlatQtBackend()));
}

int CreateWidget(PlatWindow window, const PlatWindowDesc *desc, void **native)
{
    auto *widget = new (std::nothrow) SurfaceWidget(window, *desc);
    if (widget == nullptr)
        return PLAT_E_MEMORY;
    if (PictureFailed(widget->picture(), desc->rcPlace.nWidth, desc->rcPlace.nHeight)) {
        // The widget has not been shown or handed out, so it is deleted directly rather than
        // retired.
        delete widget;
        return PLAT_E_MEMORY;
    }
    // The core lists the window after this function returns, so a place reported while showing
    // finds no record and is dropped.
    if ((desc->nStyle & PLAT_WINDOW_VISIBLE) != 0)
        widget->show();
    *native = widget;
    return PLAT_OK;
}

void DestroyWidget(void *native)
{
    static_cast<SurfaceWidget *>(native)->Retire();
}

int ShowWidget(void *native, int show)
{
    static_cast<SurfaceWidget *>(native)->setVisible(show != 0);
    return PLAT_OK;
}

int PlaceWidget(void *native, const PlatRect *place)
{
    auto *widget = static_cast<SurfaceWidget *>(native);
    // The picture comes first: when it cannot be allocated, the widget has not moved and the call
    // fails with nothing changed.
    if (!widget->ResizePicture(place->nWidth, place->nHeight))
        return PLAT_E_MEMORY;
    widget->setGeometry(place->nX, place->nY, place->nWidth, place->nHeight);
    widget->ReportPlace(); // a hidden widget hears of its place only when shown
    return PLAT_OK;
}

int SetWidgetTitle(void *native, const char *title)
{
    static_cast<SurfaceWidget *>(native)->setWindowTitle(QString::fromUtf8(title));
    return PLAT_OK;
}

int DrawIntoWidget(void *native, const PlatDrawJob *job)
{
    auto *widget = static_cast<SurfaceWidget *>(native);
    QImage &picture = widget->picture();
    if (job->pBitmap->nBitCount == 32) {
        CopyRows32(*job, &picture);
    } else {
        int status = PaintRows(*job, &picture);
        if (status != PLAT_OK)
            return status;
    }
    widget->update(TargetOf(*job));
    return PLAT_OK;
}

int SetWidgetCursor(void *native, int shape)
{
    static_cast<SurfaceWidget *>(native)->setCursor(QCursor(QtCursorShape(shape)));
    return PLAT_OK;
}

int SetWidgetScrollBar(void *native, const PlatScrollBar *bar)
{
    return static_cast<SurfaceWidget *>(native)->ShowScrollBar(*bar) ? PLAT_OK : PLAT_E_MEMORY;
}

// Qt hands a widget the mouse from a press to its release by itself, which
// is all the program captures it for.
int SetWidgetCapture(void *, int)
{
    return PLAT_OK;
}

int FillWidgetRect(void *native, const PlatRect *rect, uint32_t color)
{
    auto *widget = static_cast<SurfaceWidget *>(native);
    QRect target(rect->nX, rect->nY, rect->nWidth, rect->nHeight);
    {
        QPainter painter(&widget->picture());
        painter.fillRect(target, QColor::fromRgb(0xFF000000u | color));
    }
    widget->update(target);
    return PLAT_OK;
}

} // namespace plat_qt
