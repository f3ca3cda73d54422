// Writes the pseudo-locale catalogue from the template: every text bracketed and made a
// third longer, so that a text left out of the catalogue, or clipped on screen, shows.
//   vellinor_make_pseudo_locale TEMPLATE.ts LANGUAGE OUTPUT.ts
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

bool opensTag(const QString& text, qsizetype at)
{
    if (text[at] != u'<' || at + 1 >= text.size())
        return false;
    const QChar next = text[at + 1];
    return next.isLetter() || next == u'/' || next == u'!';
}

bool isTrailingMark(QChar c)
{
    return c == u'.' || c == u':' || c == u';' || c == u'!' || c == u'?' || c == u',' ||
           c == QChar(0x2026);
}

// One line of text bracketed: markup, leading space and closing punctuation stay outside
// the brackets; the filler makes it a third longer.
QString pseudoLine(const QString& source)
{
    QList<qsizetype> visible; // positions of the characters outside markup
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (opensTag(source, i)) {
            const qsizetype close = source.indexOf(u'>', i);
            if (close > i) {
                i = close;
                continue;
            }
        }
        visible.append(i);
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype at : visible)
        if (!source[at].isSpace()) {
            if (first < 0)
                first = at;
            last = at;
        }
    if (first < 0)
        return source;
    // Closing punctuation after the words stays after the bracket.
    qsizetype k = visible.indexOf(last);
    while (k > 0 && visible[k] > first && isTrailingMark(source[visible[k]]))
        --k;
    const qsizetype end =
        visible[k] > first || !isTrailingMark(source[visible[k]]) ? visible[k] : last;
    qsizetype letters = 0;
    for (qsizetype at : visible)
        letters += source[at].isSpace() ? 0 : 1;
    const qsizetype filler = qMax<qsizetype>(0, (letters + 2) / 3 - 2);
    QString out = source;
    out.insert(end + 1, QString(filler, u'~') + u']');
    out.insert(first, u'[');
    return out;
}

// Each line bracketed on its own, so that a text of many lines shows on every line.
QString pseudo(const QString& source)
{
    QStringList lines = source.split(u'\n');
    for (QString& line : lines)
        line = pseudoLine(line);
    return lines.join(u'\n');
}

bool convert(QXmlStreamReader& in, QXmlStreamWriter& out, const QString& language)
{
    QString source;
    bool numerus = false;
    while (!in.atEnd()) {
        in.readNext();
        switch (in.tokenType()) {
        case QXmlStreamReader::StartDocument:
            out.writeStartDocument();
            break;
        case QXmlStreamReader::DTD:
            out.writeDTD(in.text().toString());
            break;
        case QXmlStreamReader::StartElement: {
            const auto name = in.name();
            if (name == u"translation") {
                out.writeStartElement(QStringLiteral("translation"));
                if (numerus) {
                    // English has two forms; both are the bracketed source.
                    for (int form = 0; form < 2; ++form)
                        out.writeTextElement(QStringLiteral("numerusform"), pseudo(source));
                } else {
                    out.writeCharacters(pseudo(source));
                }
                out.writeEndElement();
                in.skipCurrentElement();
                break;
            }
            out.writeStartElement(name.toString());
            for (const QXmlStreamAttribute& attribute : in.attributes()) {
                if (name == u"TS" && attribute.name() == u"language")
                    out.writeAttribute(attribute.name().toString(), language);
                else
                    out.writeAttribute(attribute);
            }
            if (name == u"message")
                numerus = in.attributes().value(QStringLiteral("numerus")) == u"yes";
            if (name == u"source") {
                source = in.readElementText();
                out.writeCharacters(source);
                out.writeEndElement();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            out.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (!in.isWhitespace())
                out.writeCharacters(in.text().toString());
            break;
        default:
            break;
        }
    }
    return !in.hasError();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fputs("usage: vellinor_make_pseudo_locale TEMPLATE.ts LANGUAGE OUTPUT.ts\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vellinor_make_pseudo_locale: cannot read %s\n", argv[1]);
        return 1;
    }
    QSaveFile output(QString::fromLocal8Bit(argv[3]));
    if (!output.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "vellinor_make_pseudo_locale: cannot write %s\n", argv[3]);
        return 1;
    }
    QXmlStreamReader in(&input);
    QXmlStreamWriter out(&output);
    out.setAutoFormatting(true);
    if (!convert(in, out, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "vellinor_make_pseudo_locale: %s: %s\n", argv[1],
                     in.errorString().toLocal8Bit().constData());
        return 1;
    }
    return output.commit() ? 0 : 1;
}
