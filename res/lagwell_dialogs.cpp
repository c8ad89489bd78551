#include "res/lagwell_dialogs.h"

namespace lagwell {

// Positions and sizes in dialog units; the order is the tab order. The main
// window's report box is tall enough for eight lines, the eighth wrapped
// once.
const DialogTemplate kMainDialog{
    "Lagwell",
    257,
    189,
    true,
    true,
    {
        {ControlKind::kLabel, "", "Local interface and port:", 7, 9, 97, 8, kRightAligned},
        {ControlKind::kEdit, "localAddress", "", 108, 7, 90, 14, kTabStop | kScrollsHorizontally},
        {ControlKind::kLabel, "", ":", 200, 9, 8, 8, kCentred},
        {ControlKind::kEdit, "localPort", "", 210, 7, 40, 14, kTabStop | kNumberOnly | kScrollsHorizontally},
        {ControlKind::kLabel, "", "Remote address and port:", 7, 25, 97, 8, kRightAligned},
        {ControlKind::kEdit, "remoteAddress", "", 108, 23, 90, 14, kTabStop | kScrollsHorizontally},
        {ControlKind::kLabel, "", ":", 200, 25, 8, 8, kCentred},
        {ControlKind::kEdit, "remotePort", "", 210, 23, 40, 14, kTabStop | kNumberOnly | kScrollsHorizontally},
        {ControlKind::kLabel, "", "Delay (ms):", 181, 43, 43, 8, kRightAligned},
        {ControlKind::kEdit, "delay", "", 228, 41, 22, 14, kTabStop | kNumberOnly},
        {ControlKind::kLabel, "", "Drop (0.1%):", 7, 44, 52, 8, kRightAligned},
        {ControlKind::kEdit, "drop", "", 65, 41, 22, 14, kTabStop | kNumberOnly},
        // One place for two notes: the slots' note hides the way back's.
        {ControlKind::kLabel, "waysBack", "", 89, 44, 91, 8, kCentred},
        {ControlKind::kLabel, "dropSlotsNote", "replaced by slots", 89, 44, 91, 8, kCentred},
        {ControlKind::kSlider, "dropSlider", "", 7, 56, 243, 15, kTabStop},
        {ControlKind::kButton, "start", "START", 16, 79, 67, 14, kTabStop},
        {ControlKind::kButton, "stop", "STOP", 95, 79, 67, 14, kTabStop},
        {ControlKind::kEdit, "statistics", "", 7, 96, 243, 86, kTabStop | kMultiLine | kReadOnly | kGrowsWithDialog},
        {ControlKind::kButton, "resetStatistics", "Reset Statictics", 174, 79, 67, 14, kTabStop},
    },
};

const DialogTemplate kAboutBox{
    "About Lagwell",
    170,
    62,
    false,
    false,
    {
        {ControlKind::kIcon, "", "", 14, 14, 21, 20, 0},
        {ControlKind::kLabel, "version", "Lagwell, Version 1.0", 42, 14, 114, 8, 0},
        {ControlKind::kButton, "ok", "OK", 113, 41, 50, 14, kTabStop | kDefaultButton},
    },
};

}  // namespace lagwell
