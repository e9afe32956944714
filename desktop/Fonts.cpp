#include "desktop/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "platform/data/Text.h"

namespace hlv::desktop {

namespace {

bool IsClassicSans(const std::string& name) {
    for (const char* n : {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Arial",
                          "Helvetica", ""})
        if (SameText(name, n)) return true;
    return false;
}

}  // namespace

QString SansFamily() {
    static const QString family = [] {
        // Metric-compatible with Arial/Helvetica first: closest to the width
        // the layouts were measured with; DejaVu Sans is wider.
        const QStringList preferred = {"Liberation Sans", "Arimo", "Nimbus Sans", "Nimbus Sans L", "Helvetica",
                                       "Arial", "FreeSans", "Noto Sans", "DejaVu Sans"};
        // Installed families may carry their foundry: "Nimbus Sans [urw]".
        QStringList installed;
        for (QString f : QFontDatabase::families()) {
            const auto bracket = f.indexOf(" [");
            if (bracket > 0) f.truncate(bracket);
            installed << f;
        }
        for (const QString& f : preferred)
            if (installed.contains(f, Qt::CaseInsensitive)) return f;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont ToQFont(const TFont& font) {
    QFont f;
    if (IsClassicSans(font.Name)) {
        f.setFamily(SansFamily());
        f.setStyleHint(QFont::SansSerif);
    } else {
        f.setFamily(QString::fromStdString(font.Name));
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPixelSize(font.Size > 0 ? font.Size : 11);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    // Hinted outlines read better at the small sizes of these screens.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QFont FitFont(const QFont& font, const QString& text, int width) {
    QFont f = font;
    if (width <= 0 || text.isEmpty()) return f;
    int size = f.pixelSize() > 0 ? f.pixelSize() : 11;
    const int minimum = std::max(8, size - 3);
    while (QFontMetrics(f).horizontalAdvance(text) > width && size > minimum) {
        --size;
        f.setPixelSize(size);
    }
    int stretch = 100;
    while (QFontMetrics(f).horizontalAdvance(text) > width && stretch > 75) {
        stretch -= 5;
        f.setStretch(stretch);
    }
    return f;
}

}  // namespace hlv::desktop
