// The Qt backend's parts: the widget of a window and the entries of the
// backend table, spread over the sources of this folder.
#ifndef PLATFORM_QT_QT_INTERNAL_H
#define PLATFORM_QT_QT_INTERNAL_H

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include "platform/backend.h"

namespace plat_qt {

// The widget of a window: it holds the window's picture and paints it, and
// turns the toolkit's events into the window's messages.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(PlatWindow window, const PlatWindowDesc &desc);

    QImage &picture() { return m_picture; }

    // Sizes the picture, keeping what old and new size share; false when
    // the new picture cannot be allocated.
    bool ResizePicture(int width, int height);

    // The window is destroyed: no more messages; the widget goes as soon as
    // no event of its own is being handled.
    void Retire();

    // Tells the front where the widget is now.
    void ReportPlace();

    // Shows the window's horizontal scroll bar as the front keeps it; false
    // when the bar cannot be made.
    bool ShowScrollBar(const PlatScrollBar &bar);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void PostMouse(uint32_t message, QMouseEvent *event, uintptr_t buttons);
    void PlaceScrollBar();
    void PostScrollAction(int action);

    PlatWindow m_window; // null once retired
    QScrollBar *m_scrollBar = nullptr; // made when first shown
    QImage m_picture;
    int m_eventDepth = 0;
};

// The widget of a Qt window, or null.
SurfaceWidget *WidgetOf(PlatWindow window);

// Backend entries.
int CreateWidget(PlatWindow window, const PlatWindowDesc *desc, void **native);
void DestroyWidget(void *native);
int ShowWidget(void *native, int show);
int PlaceWidget(void *native, const PlatRect *place);
int SetWidgetTitle(void *native, const char *title);
int DrawIntoWidget(void *native, const PlatDrawJob *job);
int SetWidgetCursor(void *native, int shape);
int ShowMessageBox(PlatWindow owner, const char *caption, const char *text, unsigned style);
int AcceptWidgetDrops(PlatWindow window, void *native, int accept);
int SetWidgetScrollBar(void *native, const PlatScrollBar *bar);
int SetWidgetCapture(void *native, int capture);
int FillWidgetRect(void *native, const PlatRect *rect, uint32_t color);

// Translations between the toolkit's codes and the platform's.
uint32_t KeyCode(int qtKey, Qt::KeyboardModifiers modifiers); // 0: no code
intptr_t ModifierFlags(Qt::KeyboardModifiers modifiers);
uintptr_t ButtonFlags(Qt::MouseButtons buttons);
Qt::CursorShape QtCursorShape(int shape);
int CursorShapeOf(Qt::CursorShape shape); // 0 for one the platform lacks

} // namespace plat_qt

#endif
