// The program's pictures, pixel-drawn for the small ones.
#include "results/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vellinor {

QImage drawArrowPicture(int grey)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb ink = qRgb(grey, grey, grey);
    // Shaft two rows either side of the middle, then a head narrowing to a two-pixel tip.
    for (int x = 3; x <= 8; ++x)
        for (int y = 6; y <= 9; ++y)
            image.setPixel(x, y, ink);
    for (int i = 0; i <= 5; ++i)
        for (int y = 2 + i; y <= 13 - i; ++y)
            image.setPixel(8 + i, y, ink);
    return image;
}

QImage drawHeadingPicture(const QColor& top, const QColor& bottom, const QColor& border)
{
    QImage image(127, 27, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 27);
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 126, 26), 5, 5);
    return image;
}

QImage drawWindowIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    // A globe with a magnifying glass over it.
    const QRectF globe(2, 2, 22, 22);
    QRadialGradient sea(QPointF(10, 9), 16);
    sea.setColorAt(0.0, QColor(120, 180, 240));
    sea.setColorAt(1.0, QColor(20, 80, 170));
    painter.setPen(QPen(QColor(10, 50, 120), 1.2));
    painter.setBrush(sea);
    painter.drawEllipse(globe);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(220, 235, 255), 1.0));
    painter.drawEllipse(QRectF(8, 2, 10, 22));
    painter.drawLine(QPointF(13, 2), QPointF(13, 24));
    painter.drawLine(QPointF(2, 13), QPointF(24, 13));
    painter.drawLine(QPointF(4, 8), QPointF(22, 8));
    painter.drawLine(QPointF(4, 18), QPointF(22, 18));

    painter.setPen(QPen(QColor(60, 40, 20), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(23, 23), QPointF(29.5, 29.5));
    painter.setPen(QPen(QColor(40, 40, 40), 2.2));
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.drawEllipse(QRectF(14, 14, 11, 11));
    return image;
}

QPixmap TreeImageList::picture(int position) const
{
    if (position < 1 || position > count())
        return {};
    return m_pictures.at(position - 1);
}

} // namespace vellinor
