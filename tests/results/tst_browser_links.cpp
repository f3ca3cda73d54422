// The promotional links setting read into the three links the window shows.
#include "results/browser_links.h"

#include <QTest>

using namespace vellinor;

// Each data row goes through parsePromoLinks once, and the result is compared index by index with
// both expected lists. So captions and addresses need three entries per row, with "" for a missing
// part.
class TestBrowserLinks : public QObject {
    Q_OBJECT

private slots:
    void promoLinksSetting_data();
    void promoLinksSetting();
};

void TestBrowserLinks::promoLinksSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("three links")
        << QStringLiteral(
               "Home|https://a.example/;Tips|https://a.example/tips;Contact|https://a.example/c")
        << QStringList{"Home", "Tips", "Contact"}
        << QStringList{"https://a.example/", "https://a.example/tips", "https://a.example/c"};
    // Blanks go on both sides of ";" and "|": " Home " becomes "Home".
    QTest::newRow("blanks around the parts")
        << QStringLiteral(
               " Home | https://a.example/ ; Tips|https://b.example ;C|https://c.example")
        << QStringList{"Home", "Tips", "C"}
        << QStringList{"https://a.example/", "https://b.example", "https://c.example"};
    // A short setting is padded to three: the third link has an empty caption and an empty
    // address.
    QTest::newRow("only two links")
        << QStringLiteral("Home|https://a.example/;Tips|https://b.example")
        << QStringList{"Home", "Tips", ""}
        << QStringList{"https://a.example/", "https://b.example", ""};
    // An entry without "|" is all caption. It keeps its place, so Tips stays at index 1.
    QTest::newRow("caption without address")
        << QStringLiteral("Home;Tips|https://b.example;C|https://c.example")
        << QStringList{"Home", "Tips", "C"}
        << QStringList{"", "https://b.example", "https://c.example"};
    QTest::newRow("a fourth link is dropped")
        << QStringLiteral(
               "A|https://a.example;B|https://b.example;C|https://c.example;D|https://d.example")
        << QStringList{"A", "B", "C"}
        << QStringList{"https://a.example", "https://b.example", "https://c.example"};
}

void TestBrowserLinks::promoLinksSetting()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, addresses);
    const QList<PromoLink> links = parsePromoLinks(setting.toStdString());
    // QCOMPARE leaves the function when it fails, so the loop below can't index past a list that
    // is too short.
    QCOMPARE(links.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(links[i].caption, captions[i]);
        QCOMPARE(links[i].address, addresses[i]);
    }
}

QTEST_APPLESS_MAIN(TestBrowserLinks)
#include "tst_browser_links.moc"
