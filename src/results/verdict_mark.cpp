// The verdict mark's words on the row and its drawing.
#include "results/verdict_mark.h"

#include <QModelIndex>
#include <QPainter>

namespace vellinor {

VerdictMark verdictMarkOf(const QModelIndex& index)
{
    if (!index.isValid())
        return VerdictMark::None;
    return VerdictMark(index.siblingAtColumn(kMarkColumn).data(MarkRole).toInt());
}

QColor markColour(VerdictMark mark, const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    switch (mark) {
    case VerdictMark::Registered:
        return dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
    case VerdictMark::NotRegistered:
    case VerdictMark::NotConfirmed:
        return dark ? QColor(0x6f, 0xcf, 0x73) : QColor(0x1b, 0x7a, 0x2a);
    case VerdictMark::Checking:
    case VerdictMark::Unknown:
        return dark ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x60, 0x60, 0x60);
    case VerdictMark::None:
        break;
    }
    return palette.color(QPalette::Text);
}

void paintVerdictMark(QPainter* painter, const QRectF& slot, VerdictMark mark,
                      const QPalette& palette, const QFont& font)
{
    if (mark == VerdictMark::None)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour = markColour(mark, palette);
    constexpr qreal kDiameter = 8;
    const QRectF dot(QPointF(slot.center().x() - kDiameter / 2, slot.center().y() - kDiameter / 2),
                     QSizeF(kDiameter, kDiameter));
    switch (mark) {
    case VerdictMark::Registered:
    case VerdictMark::NotRegistered:
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawEllipse(dot);
        break;
    case VerdictMark::NotConfirmed:
    case VerdictMark::Checking:
        painter->setPen(QPen(colour, 1.6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(dot.adjusted(0.8, 0.8, -0.8, -0.8));
        if (mark == VerdictMark::Checking) {
            // A pending verdict: a ring with a dot in its middle, unlike the others.
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawEllipse(dot.center(), 1.2, 1.2);
        }
        break;
    case VerdictMark::Unknown: {
        QFont bold = font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(colour);
        painter->drawText(slot, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case VerdictMark::None:
        break;
    }
    painter->restore();
}

} // namespace vellinor
