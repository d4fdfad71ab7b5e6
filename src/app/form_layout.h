// Where every control of the main window stands, in client pixels. Labels size themselves to
// their text, so their width and height are 0 here.
#pragma once

#include <array>

namespace halvo::app::layout {

inline constexpr int kClientWidth = 992;
inline constexpr int kClientHeight = 496;

struct ControlPlace {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

inline constexpr std::array<ControlPlace, 18> kControls{{
    // name                      left  top  width height
    {"Label1",                     11,  16,    0,    0},
    {"Label3",                     11,  42,    0,    0},
    {"Label2",                     11,  68,    0,    0},
    {"Cmb_APIs",                   47,  13,  229,   21},
    {"Edt_Token",                  47,  39,  229,   21},
    {"Edt_BaseURL",                47,  65,  445,   21},
    {"Btn_CallApi",                47,  92,  229,   25},
    {"Lbl_IndyVersionCaption",     11, 125,    0,    0},
    {"Lbl_IndyVersion",            83, 125,    0,    0},
    {"Lbl_HttpStatusCaption",      11, 144,    0,    0},
    {"Lbl_HttpStatus",             83, 144,    0,    0},
    {"Lbl_TotalRowsCaption",      507, 144,    0,    0},
    {"Lbl_TotalRows",             571, 144,    0,    0},
    {"Mem_Result",                 11, 168,  481,  313},
    {"JSONTreeView1",              11, 168,  481,  313},
    {"Grd_Results",               507, 168,  473,  313},
    {"Image2",                    715,   7,  128,  128},
    {"Image1",                    852,   7,  128,  128},
}};

} // namespace halvo::app::layout
