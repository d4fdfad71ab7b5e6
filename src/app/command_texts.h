// The fixed texts the Call WebAPI command shows. The Persian ones are checked by code point in
// the tests.
#pragma once

#include <QString>

namespace halvo::app::texts {

inline QString tokenMissing() {
    return QStringLiteral("لطفا توکن خریداری شده را درج نمایید");
}
inline QString errorHeading() {
    return QStringLiteral("بروز خطا در هنگام فراخوانی وب سرویس");
}
inline QString formatErrorPrefix() {
    return QStringLiteral("Response JSON Format Error: ");
}
inline QString successMessage() {
    return QStringLiteral("اطلاعات با موفقیت از وب سرویس دریافت شد.");
}
inline QString separator() {
    return QStringLiteral("---");
}
// What the memo says after Escape cancelled a call.
inline QString callCancelled() {
    return QStringLiteral("The call was cancelled.");
}

} // namespace halvo::app::texts
