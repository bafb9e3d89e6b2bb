// Message boxes of the Qt backend: modal dialogs. While one is up the
// platform's messages and timers go on being dispatched, as they would in
// any modal loop of the windowing system; a quit request met meanwhile is
// made again once the box is closed, for the program's own loop.

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace plat_qt {

namespace {

// The test control's answer for the next box: delay and answer, or -1.
std::atomic<int> g_answerDelay{-1};
std::atomic<int> g_answer{PLAT_ANSWER_NONE};
std::atomic<bool> g_printBoxes{false};

QMessageBox::Icon IconOf(unsigned style)
{
    switch (style & PLAT_BOX_ICONS) {
    case PLAT_BOX_ICON_INFORMATION:
        return QMessageBox::Information;
    case PLAT_BOX_ICON_WARNING:
        return QMessageBox::Warning;
    case PLAT_BOX_ICON_ERROR:
        return QMessageBox::Critical;
    case PLAT_BOX_ICON_QUESTION:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton ButtonOf(int answer)
{
    switch (answer) {
    case PLAT_ANSWER_YES:
        return QMessageBox::Yes;
    case PLAT_ANSWER_NO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int AnswerOf(QMessageBox::StandardButton button, unsigned style)
{
    switch (button) {
    case QMessageBox::Ok:
        return PLAT_ANSWER_OK;
    case QMessageBox::Yes:
        return PLAT_ANSWER_YES;
    case QMessageBox::No:
        return PLAT_ANSWER_NO;
    default:
        return PlatDefaultAnswer(style); // closed without a button
    }
}

void AddButtons(QMessageBox &box, unsigned style)
{
    if ((style & PLAT_BOX_BUTTONS) != PLAT_BOX_YES_NO) {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.setEscapeButton(QMessageBox::Ok);
        return;
    }
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    box.setDefaultButton((style & PLAT_BOX_DEFAULT_SECOND) != 0 ? no : yes);
}

// Presses the test control's button on the box when its time comes.
void ArmTestAnswer(QMessageBox &box)
{
    int delay = g_answerDelay.exchange(-1);
    if (delay < 0)
        return;
    QMessageBox::StandardButton button = ButtonOf(g_answer.load());
    QTimer::singleShot(delay, &box, [&box, button] {
        if (QAbstractButton *pressed = box.button(button))
            pressed->click();
    });
}

// Dispatches the platform's messages until done is set, and once more
// after, for what came with the event that set it.
void RunModalLoop(const bool &done)
{
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        int code = 0;
        if (PlatPumpMessages(&code) == 1) {
            quit = true;
            quitCode = code;
        }
        if (done)
            break;
        PlatCoreWaitForEvents();
    }
    if (quit)
        PlatPostQuitMessage(quitCode);
}

} // namespace

int ShowMessageBox(PlatWindow owner, const char *caption, const char *text, unsigned style)
{
    if (g_printBoxes) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return PlatDefaultAnswer(style);
    }
    QMessageBox box(IconOf(style), QString::fromUtf8(caption), QString::fromUtf8(text),
                    QMessageBox::NoButton, WidgetOf(owner));
    AddButtons(box, style);
    box.setWindowModality(Qt::ApplicationModal);
    bool done = false;
    QObject::connect(&box, &QDialog::finished, [&done] { done = true; });
    box.show();
    ArmTestAnswer(box);
    RunModalLoop(done);
    return AnswerOf(box.standardButton(box.clickedButton()), style);
}

} // namespace plat_qt

extern "C" void PlatQtAnswerNextBox(int afterMs, int answer)
{
    plat_qt::g_answer = answer;
    plat_qt::g_answerDelay = afterMs < 0 ? 0 : afterMs;
}

extern "C" void PlatQtPrintBoxes(int on)
{
    plat_qt::g_printBoxes = on != 0;
}
