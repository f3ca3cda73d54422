// Readable colours on light and dark palettes.
#include "results/theme.h"

#include "results/result_tree.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <cmath>

namespace vellinor {
namespace {

double luminance(const QColor& colour)
{
    const auto channel = [](float c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share)
{
    const auto blend = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    const QColor f = from.toRgb();
    const QColor t = to.toRgb();
    return QColor(blend(f.red(), t.red()), blend(f.green(), t.green()), blend(f.blue(), t.blue()));
}

// The first colour on the way from `start` to `goal` that reads on `ground`.
QColor towards(const QColor& start, const QColor& goal, const QColor& ground, double needed)
{
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = mix(start, goal, step / 10.0);
        if (contrastRatio(candidate, ground) >= needed)
            return candidate;
    }
    return goal;
}

const QColor kWrittenLink(0, 0, 64);

bool whiteGroundBlends(const QPalette& palette)
{
    return contrastRatio(Qt::white, palette.color(QPalette::Base)) <= 1.2;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor linkColour(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    if (contrastRatio(kWrittenLink, window) >= kTextContrast)
        return kWrittenLink;
    return towards(palette.color(QPalette::Link), palette.color(QPalette::WindowText), window,
                   kTextContrast);
}

QColor readableInk(const QColor& written, const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    if (contrastRatio(written, window) >= kPictureContrast)
        return written;
    return towards(written, palette.color(QPalette::WindowText), window, kPictureContrast);
}

HeadingLook headingLook(const QPalette& palette)
{
    if (contrastRatio(palette.color(QPalette::WindowText), kHeadingBarBottom) >= kTextContrast)
        return {drawHeadingPicture(), QColor()};
    const QColor button = palette.color(QPalette::Button);
    const QColor text = towards(palette.color(QPalette::ButtonText),
                                palette.color(QPalette::WindowText), button, kTextContrast);
    const QColor border =
        towards(palette.color(QPalette::Mid), text, palette.color(QPalette::Window), 1.5);
    return {drawHeadingPicture(button.lighter(125), button, border), text};
}

QImage drawArrowPicture(int grey, const QPalette& palette)
{
    if (whiteGroundBlends(palette))
        return drawArrowPicture(grey);
    const QColor base = palette.color(QPalette::Base);
    QColor ink(grey, grey, grey);
    if (contrastRatio(ink, base) < kPictureContrast) {
        // Keep the root arrow darker than the result arrow, as written.
        const QColor text = palette.color(QPalette::Text);
        ink = grey == kRootArrowGrey ? text : mix(text, base, 0.35);
    }
    QImage image = drawArrowPicture(grey).convertToFormat(QImage::Format_ARGB32);
    const QRgb written = qRgb(grey, grey, grey);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           (image.pixel(x, y) & 0xFFFFFF) == (written & 0xFFFFFF)
                               ? ink.rgb()
                               : qRgba(0, 0, 0, 0));
    return image;
}

void FillTreeImages(TreeImageList& TreeImages, const QPalette& palette)
{
    const QPixmap root = QPixmap::fromImage(drawArrowPicture(kRootArrowGrey, palette));
    const QPixmap result = QPixmap::fromImage(drawArrowPicture(kResultArrowGrey, palette));
    TreeImages.add(root);
    TreeImages.add(root);
    TreeImages.add(result);
    TreeImages.add(result);
}

PaletteFollower::PaletteFollower(QWidget& window, TreeImageList& images)
    : QObject(&window)
    , m_window(window)
    , m_images(images)
{
    window.installEventFilter(this);
    apply();
}

void PaletteFollower::apply()
{
    // Setting the labels' palettes sends palette events of their own: no second round.
    if (m_applying)
        return;
    m_applying = true;
    const QPalette palette = m_window.palette();

    const HeadingLook heading = headingLook(palette);
    const QPixmap bar = QPixmap::fromImage(heading.bar);
    for (const char* name : {"Image1", "Image2", "Image3", "Image4"})
        if (auto* image = m_window.findChild<QLabel*>(QLatin1String(name)))
            image->setPixmap(bar);
    for (const char* name : {"Label1", "Label2", "Label3", "Label6"}) {
        auto* label = m_window.findChild<QLabel*>(QLatin1String(name));
        if (!label)
            continue;
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText,
                     heading.text.isValid() ? heading.text : palette.color(QPalette::WindowText));
        label->setPalette(own);
    }
    const QColor link = linkColour(palette);
    for (const char* name : {"Label9", "Label10", "Label11"}) {
        auto* label = m_window.findChild<QLabel*>(QLatin1String(name));
        if (!label)
            continue;
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, link);
        label->setPalette(own);
    }

    TreeImageList fresh;
    FillTreeImages(fresh, palette);
    m_images = fresh;
    for (ResultTreeView* tree : m_window.findChildren<ResultTreeView*>())
        tree->treeModel().picturesChanged();
    m_applying = false;
}

bool PaletteFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::PaletteChange)
        apply();
    return QObject::eventFilter(watched, event);
}

QColor problemInk(const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor red = background.lightnessF() < 0.5 ? QColor(255, 128, 128) : QColor(176, 0, 32);
    for (int step = 0; step <= 10; ++step) {
        const float t = float(step) / 10.0f;
        const QColor ink = QColor::fromRgbF(red.redF() * (1 - t) + text.redF() * t,
                                            red.greenF() * (1 - t) + text.greenF() * t,
                                            red.blueF() * (1 - t) + text.blueF() * t);
        if (contrastRatio(ink, background) >= kTextContrast)
            return ink;
    }
    return text;
}

} // namespace vellinor
