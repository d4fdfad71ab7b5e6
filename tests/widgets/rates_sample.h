// A few rows of the rates grid as the service fills them, Persian titles and times included:
// shared by the grid's test files, which use the rates grid's own columns.
#pragma once

#include "halvo/app/rates_grid.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QByteArray>
#include <QString>

// نیم‌سکه [ nim ]: a zero-width non-joiner (U+200C) inside and the Persian yeh (U+06CC).
inline QString nimTitle() {
    return QStringView(u"\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]").toString();
}
// آبشده [ abshode ] with its first letter decomposed (alef U+0627, madda above U+0653): a
// normalisation to NFC would turn the pair into U+0622.
inline QString abshodeTitle() {
    return QStringView(u"\u0627\u0653\u0628\u0634\u062F\u0647 [ abshode ]").toString();
}
// ۱۴۰۱/۱۲/۰۴ ۱۰:۳۰ in Persian digits.
inline QString persianTime() {
    return QStringView(
               u"\u06F1\u06F4\u06F0\u06F1/\u06F1\u06F2/\u06F0\u06F4 \u06F1\u06F0:\u06F3\u06F0")
        .toString();
}

// The header row and two data rows, as the table fill writes them.
inline void fillPersianRows(TAdvColumnGrid& grid) {
    grid.setRowCount(3);
    grid.setCellInt("Col_Row", 1, 1);
    grid.setCell("Col_Title", 1, nimTitle());
    grid.setCell("Col_Price", 1, "1,250,000");
    grid.setCell("Col_UpdatedTime", 1, persianTime());
    grid.setCellInt("Col_Row", 2, 2);
    grid.setCell("Col_Title", 2, abshodeTitle());
    grid.setCell("Col_Price", 2, "28,350,000");
    grid.setCell("Col_UpdatedTime", 2, "10:30:05");
}

// Those rows as CSV bytes: UTF-8 without a byte order mark, CRLF line ends, prices quoted.
inline QByteArray persianRowsCsv() {
    return QByteArray("Row,Title,Price,Update Time\r\n"
                      "1,"
                      "\xD9\x86\xDB\x8C\xD9\x85\xE2\x80\x8C\xD8\xB3\xDA\xA9\xD9\x87"
                      " [ nim ],\"1,250,000\","
                      "\xDB\xB1\xDB\xB4\xDB\xB0\xDB\xB1/\xDB\xB1\xDB\xB2/"
                      "\xDB\xB0\xDB\xB4 \xDB\xB1\xDB\xB0:\xDB\xB3\xDB\xB0"
                      "\r\n"
                      "2,"
                      "\xD8\xA7\xD9\x93\xD8\xA8\xD8\xB4\xD8\xAF\xD9\x87"
                      " [ abshode ],\"28,350,000\",10:30:05\r\n");
}
