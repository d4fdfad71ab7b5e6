// The rows of the rates table as the service's reply gives them: one row per entry of "items"
// whose slug is catalogued, in the reply's order. Whoever shows them (the window's grid) is
// handed each row in turn; nothing here knows of widgets.
//
// Reply shape read: {"total": number, "items": [{"slug": string, "p": string, "t": string}]}.
// "total" is read first, before any row is handed out; the visit covers positions
// 0 .. total - 1 and ends at the end of "items" (or at once when "items" is absent).
//
// Error contract: a member or element of the wrong JSON kind throws EInvalidCast, from
// readTotal for "total" and from the visit (or a row's price()/time()) for the rest; the rows
// handed out before the failure stay handed out. std::bad_alloc when memory runs out.
#pragma once

#include <QStringView>

#include <cstdint>

class TlkJSONobject;

namespace halvo::rates {

class TRateRowTitles;

// One catalogued entry. The price and time are read when asked for, so that a reader that
// writes cells in the order Row, Title, Price, Update Time has written the ones before a read
// that fails.
class TRateRow {
public:
    TRateRow(const TlkJSONobject& entry, int symbol, TRateRowTitles& titles)
        : FEntry(entry), FSymbol(symbol), FTitles(titles) {}

    // The position of the entry's slug in RateSymbols.
    int symbol() const { return FSymbol; }
    // GetRateTitle of the slug.
    QStringView title() const;
    QStringView price() const;
    QStringView time() const;

private:
    const TlkJSONobject& FEntry;
    int FSymbol;
    TRateRowTitles& FTitles;
};

class TRateRowVisitor {
public:
    // Called once before the first row: at most `entries` rows follow (a hint for reserving
    // room; rows of slugs not in the catalogue are passed over).
    virtual void beginRows(std::int64_t entries) = 0;
    virtual void row(const TRateRow& row) = 0;

protected:
    ~TRateRowVisitor() = default;
};

// "total" of the reply.
int readTotal(const TlkJSONobject& reply);

// Hands the catalogued entries among the first `total` of "items" to the visitor; returns the
// number of rows handed out.
int visitRateRows(const TlkJSONobject& reply, int total, TRateRowVisitor& visitor);

} // namespace halvo::rates
