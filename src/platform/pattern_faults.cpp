#include "platform/pattern_faults.h"

#include <QCoreApplication>

#include <iterator>

namespace vellinor {

namespace {

// In the order of the kinds' values.
const char* const kFaults[] = {
    QT_TRANSLATE_NOOP("vellinor-pattern", "a pattern is at most %1 bytes long"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "an empty pattern makes no names"),
    QT_TRANSLATE_NOOP("vellinor-pattern",
                      "a closing brace with no opening one (write }} for a brace)"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "this is not UTF-8 text"),
    //: %1 is a repeat as written: ? or {3}.
    QT_TRANSLATE_NOOP("vellinor-pattern", "%1 repeats the part before it, and none is"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a part takes one repeat or ?, not two"),
    QT_TRANSLATE_NOOP("vellinor-pattern",
                      "the brace opened here is not closed (write {{ for a brace)"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a brace inside a part (write {{ for a brace)"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "an empty part {}"),
    //: The words in braces are written as they are in a pattern: keep them.
    QT_TRANSLATE_NOOP("vellinor-pattern",
                      "{file:PATH} is not taken here; use {words}, {prefix}, {suffix} or "
                      "choices such as {fast,quick}"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a part repeats at most %1 times"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a part repeats at least once (leave it out for none)"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "the smaller number of repeats comes first, as in {2,4}"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "{file:PATH} names a file of words"),
    //: %1 is a file's path, %2 why it cannot be read.
    QT_TRANSLATE_NOOP("vellinor-pattern", "the word list \"%1\" cannot be read: %2"),
    QT_TRANSLATE_NOOP("vellinor-pattern",
                      "an empty alternative (write ? after a part to make it optional)"),
    //: %1 is the word typed in braces, %2 its letters with commas between; the words in
    //: braces are written as they are in a pattern.
    QT_TRANSLATE_NOOP("vellinor-pattern",
                      "{%1} is no part: the named parts are {words}, {prefix}, {suffix} and "
                      "{file:PATH}; a choice of letters is written {%2} or with a range such "
                      "as {a-z}"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a class is written in lower case, as {a-z}"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a class holds letters a-z, digits 0-9, ranges of "
                                          "them and - (first or last)"),
    QT_TRANSLATE_NOOP("vellinor-pattern", "a range runs from a letter to a later letter, or "
                                          "from a digit to a later digit"),
};

// Each %n once, in one pass: the words may hold % signs of their own.
QString filled(const QString& text, const std::vector<std::string>& arguments)
{
    const auto word = [&arguments](std::size_t i) { return QString::fromStdString(arguments[i]); };
    switch (arguments.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(word(0));
    default:
        return text.arg(word(0), word(1));
    }
}

} // namespace

QString patternFaultText(int kind, std::size_t column, const std::vector<std::string>& arguments,
                         const std::string& english)
{
    const bool known = kind >= 0 && kind < int(std::size(kFaults));
    const QString reason =
        known ? filled(QCoreApplication::translate("vellinor-pattern", kFaults[kind]), arguments)
              : QString::fromStdString(english);
    //: Where in the pattern the fault is, then the fault.
    return QCoreApplication::translate("vellinor-pattern", "at character %1: %2")
        .arg(QString::number(column), reason);
}

} // namespace vellinor
