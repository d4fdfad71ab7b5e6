// The rate symbol catalogue: the seventeen slugs that the rates service publishes and that the
// program knows, each with its Persian display title, in the service's fixed order. Only
// catalogued slugs become rows of the rates table, titled through GetRateTitle.
//
// Error contract: pure functions of their argument; nothing here fails or throws.
#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace halvo::rates {

struct TRateSymbol {
    QStringView slug;  // ASCII lower-case letters, digits and '_'
    QStringView title; // Persian; yeh U+06CC, keheh U+06A9, gaf U+06AF, peh U+067E
};

} // namespace halvo::rates

inline constexpr std::array<halvo::rates::TRateSymbol, 17> RateSymbols = {{
    {u"ons_gold", u"اونس جهانی طلا"},
    {u"ons_silver", u"اونس جهانی نقره"},
    {u"ons_platinum", u"اونس جهانی پلاتین"},
    {u"mesghal_gold", u"مثقال طلا"},
    {u"gold18", u"طلای 18 عیار"},
    {u"gold24", u"طلای 24 عیار"},
    {u"sekebaharazadi", u"سکه بهار آزادی"},
    {u"sekeemami", u"سکه امامی"},
    {u"nimseke", u"نیم سکه"},
    {u"robseke", u"ربع سکه"},
    {u"geramiseke", u"سکه گرمی"},
    {u"usd", u"دلارآمریکا"},
    {u"eur", u"یورو اروپا"},
    {u"aed", u"درهم امارات"},
    {u"gbp", u"پوند انگلیس"},
    {u"chf", u"فرانک سوئیس"},
    {u"try", u"لیر ترکیه"},
}};

// Position (0..16) of the entry whose slug equals slug code unit for code unit, over the whole
// text (nothing trimmed or folded), or -1. Every slug is plain ASCII, where the user's locale
// collation and exact equality agree; for other text exact equality is the rule.
int IndexOfRateSymbol(const QString& slug);
int IndexOfRateSymbol(QStringView slug);

// The Title column's text: the catalogued title (empty for an unknown slug), " [ ", the slug
// exactly as passed, " ]".
QString GetRateTitle(const QString& slug);
