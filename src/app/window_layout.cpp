// The main window's growing layout.
#include "app/window_layout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace vellinor {

namespace {

constexpr int kTwipsPerPixel = 15;

int px(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

enum class Part { Common, Smart, SmartHeading, International, Premium, BottomLeft, Links, Corner };

struct Rule {
    const char* name;
    Part part;
    bool tree; // grows with its part, or only moves with it
};

// The controls that move or grow; every other one keeps its place near the top left.
constexpr Rule kRules[] = {
    {"TreeCommon", Part::Common, true},
    {"Image1", Part::Common, false},
    {"Label1", Part::Common, false},
    {"TreeSmartSearch", Part::Smart, true},
    {"Image4", Part::SmartHeading, false},
    {"Label6", Part::SmartHeading, false},
    {"TreeViewInt", Part::International, true},
    {"Image3", Part::International, false},
    {"Label2", Part::International, false},
    {"TreeViewPrem", Part::Premium, true},
    {"Image2", Part::Premium, false},
    {"Label3", Part::Premium, false},
    {"cmdAllResults", Part::BottomLeft, false},
    {"Label9", Part::Links, false},
    {"Label10", Part::Links, false},
    {"Label11", Part::Links, false},
    {"cmdProxy", Part::Corner, false},
};

} // namespace

int Growth::columnLeft(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += column[i];
    return left;
}

Growth growthFor(QSize base, QSize size)
{
    Growth growth;
    growth.width = std::max(0, size.width() - base.width());
    growth.height = std::max(0, size.height() - base.height());
    growth.column[0] = growth.width / 3;
    growth.column[1] = growth.width / 3;
    growth.column[2] = growth.width - 2 * (growth.width / 3);
    growth.common = growth.height / 2;
    growth.smart = growth.height - growth.common;
    return growth;
}

QRect GrowingLayout::placeFor(const QString& name, QRect basePlace, const Growth& growth)
{
    const auto rule = std::find_if(std::begin(kRules), std::end(kRules), [&name](const Rule& r) {
        return name == QLatin1String(r.name);
    });
    if (rule == std::end(kRules))
        return basePlace;
    QRect r = basePlace;
    const bool grows = rule->tree;
    switch (rule->part) {
    case Part::Common:
        if (grows)
            r.adjust(0, 0, growth.column[0], growth.common);
        break;
    case Part::Smart:
        r.adjust(0, growth.common, growth.column[0], growth.height);
        break;
    case Part::SmartHeading:
        r.translate(0, growth.common);
        break;
    case Part::International:
    case Part::Premium: {
        const int column = rule->part == Part::International ? 1 : 2;
        r.translate(growth.columnLeft(column), 0);
        if (grows)
            r.adjust(0, 0, growth.column[column], growth.height);
        break;
    }
    case Part::BottomLeft:
        r.translate(0, growth.height);
        break;
    case Part::Links:
        // The links stay centred along the bottom.
        r.translate(growth.width / 2, growth.height);
        break;
    case Part::Corner:
        r.translate(growth.width, growth.height);
        break;
    }
    return r;
}

QList<QLine> separatorLines(QSize base, QSize size)
{
    const Growth g = growthFor(base, size);
    const auto at = [](int x1, int y1, int x2, int y2) {
        return QLine(px(x1), px(y1), px(x2), px(y2));
    };
    QList<QLine> lines{at(120, 1560, 12840, 1560), at(120, 3840, 4200, 3840),
                       at(4320, 1680, 4320, 6720), at(8640, 1680, 8640, 6720),
                       at(5160, 6840, 5160, 7080), at(8040, 6840, 8040, 7080)};
    // Under the headings, across the window.
    lines[0].setP2(lines[0].p2() + QPoint(g.width, 0));
    // Above the Smart Search heading, across its column.
    lines[1].translate(0, g.common);
    lines[1].setP2(lines[1].p2() + QPoint(g.column[0], 0));
    // Between the columns, as tall as the trees.
    for (int i = 2; i < 4; ++i) {
        lines[i].translate(g.columnLeft(i - 1), 0);
        lines[i].setP2(lines[i].p2() + QPoint(0, g.height));
    }
    // Between the links.
    for (int i = 4; i < 6; ++i)
        lines[i].translate(g.width / 2, g.height);
    return lines;
}

GrowingLayout::GrowingLayout(QWidget& window, QSize base)
    : QObject(&window)
    , m_window(window)
    , m_base(base)
{
    for (const Rule& rule : kRules)
        if (auto* widget = window.findChild<QWidget*>(QLatin1String(rule.name)))
            m_basePlaces.insert(widget, widget->geometry());
    window.installEventFilter(this);
}

bool GrowingLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void GrowingLayout::place()
{
    const Growth growth = growthFor(m_base, m_window.size());
    for (auto it = m_basePlaces.cbegin(); it != m_basePlaces.cend(); ++it)
        it.key()->setGeometry(placeFor(it.key()->objectName(), it.value(), growth));
}

} // namespace vellinor
