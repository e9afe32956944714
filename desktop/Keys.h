#pragma once
// A Qt key press as the control model takes it: a key (PressKey) or typed
// text (TypeText).

#include <QString>
#include <Qt>
#include <string>

#include "platform/ui/Types.h"

namespace hlv::desktop {

struct TKeyInput {
    enum Kind { None, Key, Text };
    Kind kind = None;
    WORD key = 0;
    TShiftState shift;
    std::string text;  // UTF-8, for Text
};

// Keys that move, delete, confirm or cancel become Key with their virtual
// key code (Backtab is Tab with Shift); a printable character typed without
// Ctrl or Alt becomes Text; Ctrl or Alt with a letter or digit becomes Key;
// modifiers alone and anything else become None.
TKeyInput TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

TShiftState ToShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace hlv::desktop
