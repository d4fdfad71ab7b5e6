#include "halvo/rates/rate_symbols.h"

int IndexOfRateSymbol(const QString& slug) {
    return IndexOfRateSymbol(QStringView(slug));
}

int IndexOfRateSymbol(QStringView slug) {
    for (std::size_t position = 0; position < RateSymbols.size(); ++position)
        if (slug == RateSymbols[position].slug)
            return static_cast<int>(position);
    return -1;
}

QString GetRateTitle(const QString& slug) {
    const int position = IndexOfRateSymbol(slug);
    QString text;
    if (position >= 0)
        text = RateSymbols[static_cast<std::size_t>(position)].title.toString();
    text += QLatin1String(" [ ");
    text += slug;
    text += QLatin1String(" ]");
    return text;
}
