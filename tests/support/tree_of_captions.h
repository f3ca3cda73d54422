// A tree made by hand from captions, with the fields a reader would have kept beside them:
// the tests that give trees their captions directly get rows as the storefront's pages
// would give them (the domain before the first separator, when it is a domain name).
#pragma once

#include "scrape/readers.h"
#include "scrape/result_row.h"

#include <QStringList>

#include <string>
#include <vector>

namespace vellinor::testing {

inline RowFields fieldsOfCaption(std::string_view caption)
{
    const std::size_t backorder = caption.find(kBackorderSeparator);
    const bool taken = backorder != std::string_view::npos;
    const std::string_view domain =
        taken ? caption.substr(0, backorder) : caption.substr(0, caption.find(kPriceSeparator));
    const std::string_view rest =
        domain.size() == caption.size()
            ? std::string_view{}
            : caption.substr(domain.size() +
                             (taken ? kBackorderSeparator : kPriceSeparator).size());
    const SignedPrice price = splitSign(rest);
    return rowFields(domain, price.amount, price.sign, taken, "USD");
}

inline ResultTree treeOfCaptions(std::string root, std::vector<std::string> captions,
                                 std::string notice = {})
{
    ResultTree tree{std::move(root), std::move(captions), 0, std::move(notice)};
    for (const std::string& caption : tree.children)
        tree.fields.push_back(fieldsOfCaption(caption));
    return tree;
}

// Rows of a tree made from captions (ASCII or UTF-8), for fillRows().
inline std::vector<ResultRow> rowsOfCaptions(const QStringList& captions)
{
    std::vector<ResultRow> rows;
    for (const QString& caption : captions) {
        ResultRow row;
        row.caption = caption.toStdString();
        const RowFields fields = fieldsOfCaption(row.caption);
        row.domain = row.caption.substr(0, fields.domainBytes);
        row.price = fields.price;
        row.currency = std::string(fields.currency);
        row.taken = fields.taken;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vellinor::testing
