// File drops on the Qt backend: a widget that accepts files takes drags
// that carry local files, and each drop becomes the window's drop message.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <new>
#include <string>
#include <vector>

#include "platform/file_drop.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace plat_qt {

namespace {

// The local files a drag carries, in order.
std::vector<std::string> LocalFiles(const QMimeData *data)
{
    std::vector<std::string> files;
    // A null drag or one without URLs, such as dragged text, gives an empty list, which both event
    // cases below read as nothing to take.
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

// Watches one widget's drag and drop events for its window.
class DropFilter : public QObject {
public:
    // The widget is passed as parent, so Qt deletes the filter along with it.
    DropFilter(PlatWindow window, QObject *parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto *enter = static_cast<QDragEnterEvent *>(event);
            // One local file is enough to take a mixed drag; the drop then passes on just the
            // local ones.
            if (!LocalFiles(enter->mimeData()).empty())
                enter->acceptProposedAction();
            // Returning true keeps the event from the widget itself. An enter left unaccepted
            // tells the source that the drop is refused here.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            std::vector<std::string> files = LocalFiles(drop->mimeData());
            // The pointers borrow from the strings in files, which therefore must not change or go
            // away before the call below returns.
            std::vector<const char *> names;
            for (const std::string &file : files)
                names.push_back(file.c_str());
            // The drop is accepted after the core has taken the files, so a failure there shows as
            // a refused drop.
            if (!names.empty() &&
                PlatCoreDropFiles(m_window, names.data(), static_cast<int>(names.size())) ==
                    PLAT_OK)
                drop->acceptProposedAction();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    PlatWindow m_window;
};

constexpr const char *kFilterName = "platform-drop-filter";

} // namespace

int AcceptWidgetDrops(PlatWindow window, void *native, int accept)
{
    auto *widget = static_cast<SurfaceWidget *>(native);
    // The filter is found by its object name among the widget's children, so no field has to track
    // it. A second accept finds the first filter and adds none, which keeps one drop from being
    // reported twice.
    QObject *filter = widget->findChild<QObject *>(kFilterName, Qt::FindDirectChildrenOnly);
    if (accept && filter == nullptr) {
        filter = new (std::nothrow) DropFilter(window, widget);
        if (filter == nullptr)
            return PLAT_E_MEMORY;
        filter->setObjectName(kFilterName);
        widget->installEventFilter(filter);
    } else if (!accept && filter != nullptr) {
        widget->removeEventFilter(filter);
        // Deleting also removes it from the widget's children, so a later accept finds null and
        // makes a new one.
        delete filter;
    }
    // Qt sends drag events to a widget when this is set; the filter alone would see none.
    widget->setAcceptDrops(accept != 0);
    return PLAT_OK;
}

} // namespace plat_qt

using namespace plat_qt;

extern "C" {

// Sends the enter and then the drop through the same filter a real drag meets, so the result shows
// whether the window took the files.
int PlatQtSimulateDrop(PlatWindow window, const char *const *names, int count)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    if (names == nullptr || count < 1)
        return PLAT_E_ARGUMENT;
    QMimeData data;
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromUtf8(names[i])));
    data.setUrls(urls);
    QPointF at(1, 1);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return PLAT_E_FAILED;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted() ? PLAT_OK : PLAT_E_FAILED;
}

} // extern "C"
