#include "tools/report/QtMessages.h"

#include <QtGlobal>

namespace hlv {

namespace {

QtMessageHandler gPrevious = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsQtNoise(message)) return;
    if (gPrevious) gPrevious(type, context, message);
}

}  // namespace

bool IsQtNoise(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '"));
}

void QuietQtNoise() {
    if (gPrevious) return;  // already in place
    gPrevious = qInstallMessageHandler(QuietHandler);
}

}  // namespace hlv
