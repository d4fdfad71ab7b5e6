#include "halvo/rates/rate_rows.h"

#include "halvo/rates/lkjson.h"
#include "halvo/rates/rate_symbols.h"

#include <QString>

#include <algorithm>
#include <array>

namespace halvo::rates {

// GetRateTitle of each catalogued slug, made once per visit: an entry's slug equals its
// catalogue slug unit for unit, so its title is the same text every time.
class TRateRowTitles {
public:
    QStringView of(int symbol) {
        QString& title = FTitles[static_cast<std::size_t>(symbol)];
        if (title.isNull())
            title = GetRateTitle(RateSymbols[static_cast<std::size_t>(symbol)].slug.toString());
        return title;
    }

private:
    std::array<QString, RateSymbols.size()> FTitles;
};

namespace {

const QString& itemsName() {
    static const QString kName = QStringLiteral("items");
    return kName;
}

// How many entries the visit can reach, from what "items" was found to be: it is only peeked at
// here, so that a member of the wrong kind fails in the visit, as it always has.
std::int64_t reachableEntries(const TlkJSONbase* items, int total) {
    if (total <= 0 || !items || items->kind() != halvo::json::TJSONKind::Array)
        return 0;
    return std::min<std::int64_t>(total, lkjsonCast<TlkJSONlist>(items)->Count());
}

} // namespace

QStringView TRateRow::title() const {
    return FTitles.of(FSymbol);
}

QStringView TRateRow::price() const {
    static const QString kName = QStringLiteral("p");
    return FEntry.getStringView(kName);
}

QStringView TRateRow::time() const {
    static const QString kName = QStringLiteral("t");
    return FEntry.getStringView(kName);
}

int readTotal(const TlkJSONobject& reply) {
    return reply.getInt(QStringLiteral("total"));
}

int visitRateRows(const TlkJSONobject& reply, int total, TRateRowVisitor& visitor) {
    const QString slugName = QStringLiteral("slug");
    // "items" is looked up once, not at every position: the reply does not change during the
    // visit, so each position would find the same member, and a look-up is a scan of the
    // reply's members (100,000 of them before "items" and 100,000 entries made that 10^10
    // comparisons). The conversion stays where the first position takes it.
    const TlkJSONbase* items = total > 0 ? reply.OldGetField(itemsName()) : nullptr;
    visitor.beginRows(reachableEntries(items, total));
    const TlkJSONlist* list = total > 0 ? lkjsonCast<TlkJSONlist>(items) : nullptr;

    TRateRowTitles titles;
    int rows = 0;
    // Without "items", or past its end, no later position can give a row either: stopping
    // there keeps a huge "total" from spinning through positions that hold nothing.
    for (int position = 0; list && position < total; ++position) {
        const TlkJSONbase* element = list->GetChild(position);
        if (!element)
            break;
        const TlkJSONobject* entry = lkjsonCast<TlkJSONobject>(element);
        const int symbol = IndexOfRateSymbol(entry->getStringView(slugName));
        if (symbol == -1)
            continue;
        visitor.row(TRateRow(*entry, symbol, titles));
        ++rows;
    }
    return rows;
}

} // namespace halvo::rates
