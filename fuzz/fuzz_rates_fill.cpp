// The reply reader and the rates table fill over arbitrary text: the bytes are read as UTF-8
// and parsed by TlkJSON::ParseText; an object is handed to FillRatesTable over one offscreen
// grid with the main window's four columns. EInvalidCast is the fill's one expected failure
// (a member of the wrong JSON kind); any other exception escapes and counts as a crash.
#include "halvo/app/rates_grid.h"

#include "halvo/rates/invalid_cast.h"
#include "halvo/rates/lkjson.h"
#include "halvo/widgets/adv_column_grid.h"
#include "offscreen_app.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

using halvo::rates::TlkJSONbase;

namespace {

// The grid and the label stand in a window that is never shown, as the main window's do: a
// label without a parent would be a window of its own, shown and hidden with every input.
struct RatesWindow {
    QWidget host;
    TAdvColumnGrid grid{&host};
    QLabel totalRows{&host};

    RatesWindow() {
        grid.setColumns({
            {QStringLiteral("Col_Row"), QStringLiteral("Row")},
            {QStringLiteral("Col_Title"), QStringLiteral("Title")},
            {QStringLiteral("Col_Price"), QStringLiteral("Price")},
            {QStringLiteral("Col_UpdatedTime"), QStringLiteral("Update Time")},
        });
        grid.setRowCount(2);
    }
};

RatesWindow& window() {
    halvo::fuzz::ensureOffscreenApp();
    static RatesWindow* w = new RatesWindow();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::unique_ptr<TlkJSONbase> parsed = TlkJSON::ParseText(text);
    const auto* reply = dynamic_cast<const TlkJSONobject*>(parsed.get());
    if (reply == nullptr)
        return 0;
    RatesWindow& w = window();
    const halvo::fuzz::PostedEventsDelivered delivered;
    w.totalRows.setVisible(false);
    try {
        FillRatesTable(*reply, w.grid, w.totalRows);
    } catch (const EInvalidCast&) {
        return 0;
    }
    // A completed fill: one row per filled entry below the header, and the label says how many.
    if (w.totalRows.text() != QString::number(w.grid.RowCount() - 1))
        __builtin_trap();
    return 0;
}
