#include "desktop/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace hlv::desktop {

namespace {

// Drawn on a 16-pixel grid and scaled by whole steps, so every size stays sharp.
QPixmap Sheet(int scale) {
    QPixmap pm(16 * scale, 16 * scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    p.drawRect(2, 1, 11, 14);
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(3, 2, 9, 12);
    p.setBrush(QColor(128, 128, 128));
    for (int y = 4; y <= 6; y += 2) p.drawRect(4, y, 7, 1);
    p.setBrush(QColor(0, 128, 0));
    p.drawRect(4, 11, 2, 2);
    p.drawRect(7, 9, 2, 4);
    p.setBrush(QColor(0, 0, 160));
    p.drawRect(10, 8, 1, 5);
    return pm;
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (int scale : {1, 2, 3, 4}) icon.addPixmap(Sheet(scale));
    return icon;
}

}  // namespace hlv::desktop
