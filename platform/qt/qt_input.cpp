// Translations between the toolkit's keys, buttons and cursor shapes and
// the platform's, and the test controls that deliver toolkit input.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMouseEvent>

#include <cstring>

#include "platform/cursor.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace plat_qt {

namespace {

struct KeyPair {
    int qtKey;
    uint32_t code;
};

// Keys whose code does not depend on the keypad.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, PLAT_KEY_BACKSPACE}, {Qt::Key_Tab, PLAT_KEY_TAB},
    {Qt::Key_Backtab, PLAT_KEY_TAB},         {Qt::Key_Return, PLAT_KEY_RETURN},
    {Qt::Key_Escape, PLAT_KEY_ESCAPE},       {Qt::Key_Space, PLAT_KEY_SPACE},
    {Qt::Key_Shift, PLAT_KEY_SHIFT},         {Qt::Key_Control, PLAT_KEY_CONTROL},
    {Qt::Key_Alt, PLAT_KEY_ALT},             {Qt::Key_Left, PLAT_KEY_LEFT},
    {Qt::Key_Right, PLAT_KEY_RIGHT},         {Qt::Key_Up, PLAT_KEY_UP},
    {Qt::Key_Down, PLAT_KEY_DOWN},           {Qt::Key_Home, PLAT_KEY_HOME},
    {Qt::Key_End, PLAT_KEY_END},             {Qt::Key_PageUp, PLAT_KEY_PAGE_UP},
    {Qt::Key_PageDown, PLAT_KEY_PAGE_DOWN},  {Qt::Key_Insert, PLAT_KEY_INSERT},
    {Qt::Key_Delete, PLAT_KEY_DELETE},       {Qt::Key_Enter, PLAT_KEY_PAD_ENTER},
};

// Keys of the numeric keypad that type a character with Num Lock on.
constexpr KeyPair kKeypadKeys[] = {
    {Qt::Key_Plus, PLAT_KEY_PAD_ADD},       {Qt::Key_Minus, PLAT_KEY_PAD_SUBTRACT},
    {Qt::Key_Asterisk, PLAT_KEY_PAD_MULTIPLY}, {Qt::Key_Slash, PLAT_KEY_PAD_DIVIDE},
    {Qt::Key_Period, PLAT_KEY_PAD_DECIMAL}, {Qt::Key_Comma, PLAT_KEY_PAD_DECIMAL},
};

struct CursorPair {
    int shape;
    Qt::CursorShape qtShape;
};

constexpr CursorPair kCursors[] = {
    {PLAT_CURSOR_ARROW, Qt::ArrowCursor},       {PLAT_CURSOR_WAIT, Qt::WaitCursor},
    {PLAT_CURSOR_SIZE_WE, Qt::SizeHorCursor},   {PLAT_CURSOR_SIZE_NS, Qt::SizeVerCursor},
    {PLAT_CURSOR_MOVE, Qt::SizeAllCursor},      {PLAT_CURSOR_NO_ENTRY, Qt::ForbiddenCursor},
    {PLAT_CURSOR_HAND, Qt::PointingHandCursor}, {PLAT_CURSOR_CROSS, Qt::CrossCursor},
    {PLAT_CURSOR_HELP, Qt::WhatsThisCursor},    {PLAT_CURSOR_BUSY, Qt::BusyCursor},
};

// Searches a table whose length is deduced from the array. The first match wins and 0 means no
// code, so a row must not use 0 as its code.
template <size_t N>
uint32_t Lookup(const KeyPair (&table)[N], int qtKey)
{
    for (const KeyPair &pair : table) {
        if (pair.qtKey == qtKey)
            return pair.code;
    }
    return 0;
}

// The value of a name of a Qt enumeration, or -1.
template <typename Enum>
int EnumValue(const char *name)
{
    bool found = false;
    // The name is the enumerator's own spelling, for example Key_Return or LeftButton. The callers
    // test for a negative result, which works because the values they look up are not negative.
    int value = QMetaEnum::fromType<Enum>().keyToValue(name, &found);
    return found ? value : -1;
}

// The modifiers named in text: "shift", "ctrl", "keypad", separated by blanks.
Qt::KeyboardModifiers NamedModifiers(const char *text)
{
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (text == nullptr)
        return modifiers;
    // Each word is searched for anywhere in the text, so order and separators do not matter and
    // unknown words are ignored.
    if (std::strstr(text, "shift") != nullptr)
        modifiers |= Qt::ShiftModifier;
    if (std::strstr(text, "ctrl") != nullptr)
        modifiers |= Qt::ControlModifier;
    if (std::strstr(text, "keypad") != nullptr)
        modifiers |= Qt::KeypadModifier;
    return modifiers;
}

} // namespace

// Tries the ranges first, then the keypad table, then the general one. The keypad modifier decides
// between two codes for the same Qt key, so it has to be passed on unchanged from the event.
uint32_t KeyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt numbers the digit keys by their ASCII codes: Key_7 gives 55 from the main row and
    // PLAT_KEY_PAD_0 + 7 from the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? PLAT_KEY_PAD_0 + static_cast<uint32_t>(qtKey - Qt::Key_0)
                      : static_cast<uint32_t>(qtKey);
    // Letters keep their upper-case ASCII code whatever Shift does, so Key_A is 65; the typed case
    // travels in the character message.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<uint32_t>(qtKey);
    // Relies on consecutive codes on both sides: Key_F3 gives PLAT_KEY_F1 + 2. Key_F13 is outside
    // the range and ends up as 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return PLAT_KEY_F1 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
    // A keypad key missing from this table, such as an arrow or Enter, falls through to the
    // general one. Without the modifier, Key_Plus is in neither and gives 0, so it is reported as
    // a character alone.
    if (keypad) {
        uint32_t code = Lookup(kKeypadKeys, qtKey);
        if (code != 0)
            return code;
    }
    return Lookup(kKeys, qtKey);
}

// Shift and Control are carried over; Alt and the keypad flag are dropped. Mouse messages combine
// these bits with those of ButtonFlags in one word.
intptr_t ModifierFlags(Qt::KeyboardModifiers modifiers)
{
    intptr_t flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= PLAT_MOD_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= PLAT_MOD_CTRL;
    return flags;
}

// Several held buttons add up in one value. A button outside these three adds nothing, so its
// press is still posted, but without a button bit.
uintptr_t ButtonFlags(Qt::MouseButtons buttons)
{
    uintptr_t flags = 0;
    if (buttons.testFlag(Qt::LeftButton))
        flags |= PLAT_BUTTON_LEFT;
    if (buttons.testFlag(Qt::MiddleButton))
        flags |= PLAT_BUTTON_MIDDLE;
    if (buttons.testFlag(Qt::RightButton))
        flags |= PLAT_BUTTON_RIGHT;
    return flags;
}

Qt::CursorShape QtCursorShape(int shape)
{
    for (const CursorPair &pair : kCursors) {
        if (pair.shape == shape)
            return pair.qtShape;
    }
    // An unknown shape falls back to the arrow, so setting a cursor cannot fail on its number.
    return Qt::ArrowCursor;
}

// Reads the same table in the other direction. That works because each Qt shape stands in one row;
// a second row for a shape would never be found here.
int CursorShapeOf(Qt::CursorShape qtShape)
{
    for (const CursorPair &pair : kCursors) {
        if (pair.qtShape == qtShape)
            return pair.shape;
    }
    return 0;
}

} // namespace plat_qt

using namespace plat_qt;

extern "C" {

// Delivers a press and a release straight to the widget's handlers, so the window gets key down,
// then the characters of text, then key up. The key and the text are independent: the caller
// chooses both, and nothing derives one from the other.
int PlatQtSimulateKey(PlatWindow window, const char *key, const char *text,
                      const char *modifiers)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    // A null name and an unknown one both become -1 and are refused below.
    int qtKey = key != nullptr ? EnumValue<Qt::Key>(key) : -1;
    if (qtKey < 0)
        return PLAT_E_ARGUMENT;
    Qt::KeyboardModifiers held = NamedModifiers(modifiers);
    QString typed = QString::fromUtf8(text != nullptr ? text : "");
    QKeyEvent press(QEvent::KeyPress, qtKey, held, typed);
    // The release carries the text too, but the release handler does not read it, so no character
    // is posted twice.
    QKeyEvent release(QEvent::KeyRelease, qtKey, held, typed);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
    return PLAT_OK;
}

// Builds one mouse event at a point in the widget's own coordinates. The button's name is required
// even for a move, where NoButton, with the value 0, stands for a plain move.
int PlatQtSimulateMouse(PlatWindow window, const char *kind, const char *button, int x, int y,
                        const char *modifiers)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    int qtButton = button != nullptr ? EnumValue<Qt::MouseButtons>(button) : -1;
    if (qtButton < 0 || kind == nullptr)
        return PLAT_E_ARGUMENT;
    static const struct {
        const char *name;
        QEvent::Type type;
    } kKinds[] = {{"press", QEvent::MouseButtonPress},
                  {"release", QEvent::MouseButtonRelease},
                  {"double", QEvent::MouseButtonDblClick},
                  {"move", QEvent::MouseMove}};
    for (const auto &k : kKinds) {
        if (std::strcmp(kind, k.name) != 0)
            continue;
        auto pressed = static_cast<Qt::MouseButton>(qtButton);
        // Qt separates the button that changed from those held after the event. For LeftButton, a
        // press has left in both, a release has left changed and none held, and a move has none
        // changed and left held, which makes it a drag.
        Qt::MouseButtons held = k.type == QEvent::MouseButtonRelease ? Qt::NoButton : pressed;
        Qt::MouseButton changed = k.type == QEvent::MouseMove ? Qt::NoButton : pressed;
        QPointF at(x, y);
        QMouseEvent event(k.type, at, widget->mapToGlobal(at), changed, held,
                          NamedModifiers(modifiers));
        QCoreApplication::sendEvent(widget, &event);
        return PLAT_OK;
    }
    return PLAT_E_ARGUMENT;
}

// Takes the same path as the user's close button: the widget's close handler sends the close
// message and leaves the decision to the window. The result is PLAT_OK even when the window stays
// open.
int PlatQtRequestClose(PlatWindow window)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    widget->close();
    return PLAT_OK;
}

// Reads the cursor back from the widget itself, so it reports what was really set. A Qt shape
// missing from the table gives 0 in shape, still with PLAT_OK.
int PlatQtWindowCursor(PlatWindow window, int *shape)
{
    SurfaceWidget *widget = WidgetOf(window);
    if (widget == nullptr)
        return PLAT_E_HANDLE;
    if (shape == nullptr)
        return PLAT_E_ARGUMENT;
    *shape = CursorShapeOf(widget->cursor().shape());
    return PLAT_OK;
}

} // extern "C"
