// The parts read back from a result caption, and the visible form of the characters that
// could steer a terminal or reorder a line.
#include "scrape/result_fields.h"
#include "scrape/visible_text.h"

#include <QTest>

using namespace vellinor;

class OutputTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldsOfACaption_data();
    void fieldsOfACaption();
    void visibleForms_data();
    void visibleForms();
};

void OutputTextTest::fieldsOfACaption_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<QByteArray>("currency");
    QTest::addColumn<bool>("taken");

    QTest::newRow("price with a thousands separator")
        << QByteArray("fastcars.com - $4,799.00") << QByteArray("USD") << QByteArray("fastcars.com")
        << QByteArray("4799.00") << QByteArray("USD") << false;
    QTest::newRow("millions") << QByteArray("fastcars.net - $1,234,567.50") << QByteArray("USD")
                              << QByteArray("fastcars.net") << QByteArray("1234567.50")
                              << QByteArray("USD") << false;
    QTest::newRow("back-order") << QByteArray("fastcars.com- Already taken backorder ?: $69.00")
                                << QByteArray("USD") << QByteArray("fastcars.com")
                                << QByteArray("69.00") << QByteArray("USD") << true;
    QTest::newRow("dollar sign in the asked dollar currency")
        << QByteArray("fastcars.ca - $13.99") << QByteArray("CAD") << QByteArray("fastcars.ca")
        << QByteArray("13.99") << QByteArray("CAD") << false;
    QTest::newRow("euro sign") << QByteArray("fastcars.de - \xE2\x82\xAC"
                                             "9.49")
                               << QByteArray("EUR") << QByteArray("fastcars.de")
                               << QByteArray("9.49") << QByteArray("EUR") << false;
    QTest::newRow("pound sign") << QByteArray("fastcars.co.uk - \xC2\xA3"
                                              "7.99")
                                << QByteArray("GBP") << QByteArray("fastcars.co.uk")
                                << QByteArray("7.99") << QByteArray("GBP") << false;
    QTest::newRow("dollar sign when euros were asked: currency not known")
        << QByteArray("fastcars.com - $11.99") << QByteArray("EUR") << QByteArray("fastcars.com")
        << QByteArray("11.99") << QByteArray() << false;
    QTest::newRow("whole amount") << QByteArray("fastcars.com - $12") << QByteArray("USD")
                                  << QByteArray("fastcars.com") << QByteArray("12")
                                  << QByteArray("USD") << false;
    QTest::newRow("misplaced comma")
        << QByteArray("fastcars.com - $47,99.00") << QByteArray("USD") << QByteArray("fastcars.com")
        << QByteArray() << QByteArray() << false;
    QTest::newRow("words after the amount")
        << QByteArray("fastcars.com - $12.99 a year") << QByteArray("USD")
        << QByteArray("fastcars.com") << QByteArray() << QByteArray() << false;
    QTest::newRow("price the page left out")
        << QByteArray("fastcars.com - Not found") << QByteArray("USD") << QByteArray("fastcars.com")
        << QByteArray() << QByteArray() << false;
    QTest::newRow("formula in place of the price")
        << QByteArray("fastcars.com - =HYPERLINK(\"x\")") << QByteArray("USD")
        << QByteArray("fastcars.com") << QByteArray() << QByteArray() << false;
    QTest::newRow("fallback is no result")
        << QByteArray("No available domains found") << QByteArray("USD") << QByteArray()
        << QByteArray() << QByteArray() << false;
}

void OutputTextTest::fieldsOfACaption()
{
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, asked);
    const ResultFields fields = resultFields(caption.toStdString(), asked.toStdString());
    QTEST(QByteArray::fromStdString(fields.domain), "domain");
    QTEST(QByteArray::fromStdString(fields.price), "price");
    QTEST(QByteArray::fromStdString(fields.currency), "currency");
    QTEST(fields.taken, "taken");
}

void OutputTextTest::visibleForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("escape and bell")
        << QByteArray("a\x1B]0;x\x07z") << QByteArray("a\\x1B]0;x\\x07z");
    QTest::newRow("8-bit CSI") << QByteArray("a\xC2\x9B"
                                             "31m")
                               << QByteArray("a\\u009B31m");
    QTest::newRow("left-to-right and right-to-left marks") << QByteArray("\xE2\x80\x8E"
                                                                         "a\xE2\x80\x8F")
                                                           << QByteArray("\\u200Ea\\u200F");
    QTest::newRow("embeddings and overrides")
        << QByteArray("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE")
        << QByteArray("\\u202A\\u202B\\u202C\\u202D\\u202E");
    QTest::newRow("isolates") << QByteArray("\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9")
                              << QByteArray("\\u2066\\u2067\\u2068\\u2069");
    // Their neighbours are ordinary text: a dash, a zero-width joiner, a word joiner.
    QTest::newRow("neighbours of the controls stay")
        << QByteArray("\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xAA")
        << QByteArray("\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xAA");
    QTest::newRow("letters of other scripts and a lone lead byte stay")
        << QByteArray("caf\xC3\xA9 \xE4\xBE\x8B \xE2\x80")
        << QByteArray("caf\xC3\xA9 \xE4\xBE\x8B \xE2\x80");
    QTest::newRow("escaping twice changes nothing")
        << QByteArray("a\\u202Eb\\x1B") << QByteArray("a\\u202Eb\\x1B");
}

void OutputTextTest::visibleForms()
{
    QFETCH(QByteArray, text);
    QTEST(QByteArray::fromStdString(withVisibleControls(text.toStdString())), "shown");
}

QTEST_APPLESS_MAIN(OutputTextTest)
#include "tst_output_text.moc"
