// hlv-desktop-icon: writes the program's icon (desktop/AppIcon) as PNG files
// in the layout of an icon theme, DIR/<N>x<N>/apps/hlv-desktop.png for every
// size it is drawn at, so the menu entry shows the very icon of the window.
// Run by the build; not installed.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

#include "desktop/AppIcon.h"
#include "tools/report/QtMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hlv-desktop-icon DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    hlv::QuietQtNoise();
    QGuiApplication app(argc, argv);
    const QIcon icon = hlv::desktop::ApplicationIcon();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const QSize& size : icon.availableSizes()) {
        const QString folder = QString("%1/%2x%3/apps").arg(dir).arg(size.width()).arg(size.height());
        if (!QDir().mkpath(folder) || !icon.pixmap(size).save(folder + "/hlv-desktop.png", "PNG")) {
            std::fprintf(stderr, "hlv-desktop-icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
