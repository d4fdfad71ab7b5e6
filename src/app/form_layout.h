// Where every control of the main window stands, in client pixels. The table is keyed on the
// form's members themselves, so a control that is renamed or missing does not compile; a
// member's name as written here is also its object name. Labels size themselves to their text,
// so their width and height are 0 here.
#pragma once

#include "halvo/app/main_form.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/widgets/adv_column_grid.h"
#include "halvo/widgets/result_memo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include <array>

namespace halvo::app::layout {

inline constexpr int kClientWidth = 992;
inline constexpr int kClientHeight = 496;

struct ControlPlace {
    QWidget* control;
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

// One row of the table: the member, its name spelt once, and its place.
#define HALVO_PLACE(member, left, top, width, height)                                              \
    ControlPlace {                                                                                 \
        form.member, #member, left, top, width, height                                             \
    }

// clang-format off
inline std::array<ControlPlace, 18> controlsOf(const TForm1& form) {
    return {{
        //          member                  left  top  width height
        HALVO_PLACE(Label1,                   11,  16,    0,    0),
        HALVO_PLACE(Label3,                   11,  42,    0,    0),
        HALVO_PLACE(Label2,                   11,  68,    0,    0),
        HALVO_PLACE(Cmb_APIs,                 47,  13,  229,   21),
        HALVO_PLACE(Edt_Token,                47,  39,  229,   21),
        HALVO_PLACE(Edt_BaseURL,              47,  65,  445,   21),
        HALVO_PLACE(Btn_CallApi,              47,  92,  229,   25),
        HALVO_PLACE(Lbl_IndyVersionCaption,   11, 125,    0,    0),
        HALVO_PLACE(Lbl_IndyVersion,          83, 125,    0,    0),
        HALVO_PLACE(Lbl_HttpStatusCaption,    11, 144,    0,    0),
        HALVO_PLACE(Lbl_HttpStatus,           83, 144,    0,    0),
        HALVO_PLACE(Lbl_TotalRowsCaption,    507, 144,    0,    0),
        HALVO_PLACE(Lbl_TotalRows,           571, 144,    0,    0),
        HALVO_PLACE(Mem_Result,               11, 168,  481,  313),
        HALVO_PLACE(JSONTreeView1,            11, 168,  481,  313),
        HALVO_PLACE(Grd_Results,             507, 168,  473,  313),
        HALVO_PLACE(Image2,                  715,   7,  128,  128),
        HALVO_PLACE(Image1,                  852,   7,  128,  128),
    }};
}
// clang-format on

#undef HALVO_PLACE

// The call's progress strip is no control of the design: it lies over the bottom edge of the
// memo, inside the memo's frame, while a call runs.
inline QRect callProgressPlace(const QRect& memo, int frameWidth, int height) {
    return {memo.left() + frameWidth, memo.bottom() - frameWidth - height + 1,
            memo.width() - 2 * frameWidth, height};
}

// The caption label of each input, whose text screen readers give as the input's name.
struct CaptionOf {
    QLabel* caption;
    QWidget* control;
};

inline std::array<CaptionOf, 3> captionsOf(const TForm1& form) {
    return {{
        {form.Label1, form.Cmb_APIs},
        {form.Label3, form.Edt_Token},
        {form.Label2, form.Edt_BaseURL},
    }};
}

// Names for screen readers of the controls that the window gives no caption.
struct SpokenName {
    QWidget* control;
    const char* name;
};

inline std::array<SpokenName, 3> spokenNamesOf(const TForm1& form) {
    return {{
        {form.Mem_Result, "Reply text"},
        {form.JSONTreeView1, "JSON tree"},
        {form.Grd_Results, "Rates table"},
    }};
}

} // namespace halvo::app::layout
