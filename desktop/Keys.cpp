#include "desktop/Keys.h"

#include "platform/data/FormatSettings.h"

namespace hlv::desktop {

TShiftState ToShiftState(Qt::KeyboardModifiers modifiers) {
    TShiftState s;
    if (modifiers & Qt::ShiftModifier) s = s | ssShift;
    if (modifiers & Qt::ControlModifier) s = s | ssCtrl;
    if (modifiers & Qt::AltModifier) s = s | ssAlt;
    return s;
}

namespace {

WORD VirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return static_cast<WORD>(112 + (qtKey - Qt::Key_F1));
    return 0;
}

bool Printable(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

}  // namespace

TKeyInput TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    TKeyInput in;
    in.shift = ToShiftState(modifiers);
    if (qtKey == Qt::Key_Backtab) in.shift = in.shift | ssShift;

    if (WORD vk = VirtualKey(qtKey)) {
        in.kind = TKeyInput::Key;
        in.key = vk;
        return in;
    }
    const bool command = (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0;
    // The keypad's decimal key types the decimal separator of the number
    // format in use, whatever the keyboard layout gives it.
    if (!command && (modifiers & Qt::KeypadModifier) && (qtKey == Qt::Key_Period || qtKey == Qt::Key_Comma)) {
        in.kind = TKeyInput::Text;
        in.text = std::string(1, FormatSettings().decimalSep);
        return in;
    }
    if (!command && Printable(text)) {
        in.kind = TKeyInput::Text;
        in.text = text.toStdString();
        return in;
    }
    if (command && ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))) {
        in.kind = TKeyInput::Key;
        in.key = static_cast<WORD>(qtKey);  // Qt's codes for letters and digits are their upper-case ASCII
        return in;
    }
    if (command && qtKey == Qt::Key_Space) {
        in.kind = TKeyInput::Key;
        in.key = VK_SPACE;
        return in;
    }
    return in;
}

}  // namespace hlv::desktop
