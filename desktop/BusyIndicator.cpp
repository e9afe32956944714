#include "desktop/BusyIndicator.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/hostlib/Busy.h"

namespace hlv::desktop {

namespace {
constexpr int kSpokes = 12;
constexpr int kHeight = 56;
}  // namespace

TBusyIndicator::TBusyIndicator(QWidget* over)
    : QWidget(over, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), over_(over) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("busyIndicator");
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    clock_.start();
}

QString TBusyIndicator::DefaultCaption(int kind) {
    switch (static_cast<TBusyKind>(kind)) {
        case TBusyKind::Connecting: return QString::fromUtf8("Conectando ao servidor de aplicação...");
        case TBusyKind::Updating: return QString::fromUtf8("Gravando no servidor de aplicação...");
        case TBusyKind::Querying: return QString::fromUtf8("Consultando o servidor de aplicação...");
    }
    return QString::fromUtf8("Aguarde...");
}

void TBusyIndicator::Place() {
    QFont font = ToQFont(TFont{});
    font.setPixelSize(12);
    const int textWidth = QFontMetrics(font).horizontalAdvance(caption_);
    int w = std::clamp(textWidth + kHeight + 24, 260, 560);
    // Shown, the window never shrinks: the server call that follows blocks
    // the event loop, so what a smaller window uncovered would stay a ghost
    // of the old caption until the call is over.
    if (isVisible()) w = std::max(w, width());
    resize(w, kHeight);
    if (over_) {
        const QRect area = over_->frameGeometry();
        move(area.center() - QPoint(w / 2, kHeight / 2));
    }
}

void TBusyIndicator::ShowBusy(const QString& caption) {
    caption_ = caption;
    ++shows_;
    step_ = static_cast<int>(clock_.elapsed() / 80 % kSpokes);
    Place();
    const bool wasVisible = isVisible();
    // A tool window stays above its main window: no raise needed.
    show();
    if (!wasVisible) {
        // Let the window be mapped and exposed before the call blocks.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
    repaint();
    timer_.start();
}

void TBusyIndicator::HideBusy() {
    timer_.stop();
    hide();
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clInfoBk));
    p.setPen(QColor(0, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // A ring of spokes, the leading one darkest.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kHeight / 2.0, kHeight / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2 * M_PI * i / kSpokes;
        const int age = (step_ - i + kSpokes) % kSpokes;
        const int shade = 40 + age * 16;
        QPen pen(QColor(shade, shade, std::min(255, shade + 60)), 3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(centre + dir * 8, centre + dir * 16);
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    QFont font = ToQFont(TFont{});
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    p.drawText(QRect(kHeight, 0, width() - kHeight - 10, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               caption_);
}

}  // namespace hlv::desktop
