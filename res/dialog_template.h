// A dialog described as data: its caption, its size and every control with
// its text, position and size in dialog units. app/template_dialog builds the
// widgets from it. The order of the controls is the tab order. A menu bar,
// when the dialog has one, lies above the controls' area: the positions and
// the size are those of the area below it.
#pragma once

#include <vector>

namespace lagwell {

enum class ControlKind {
    kLabel,   // static text
    kIcon,    // the program's icon, 32 pixels
    kEdit,    // a text box
    kSlider,  // horizontal, without ticks
    kButton,  // a push button
};

// Flags of a control; which ones apply depends on the kind.
enum ControlFlag : unsigned {
    kTabStop = 1u << 0,              // reached with Tab
    kRightAligned = 1u << 1,         // labels
    kCentred = 1u << 2,              // labels
    kNumberOnly = 1u << 3,           // edits: typed text must be digits only
    kMultiLine = 1u << 4,            // edits
    kReadOnly = 1u << 5,             // edits
    kScrollsHorizontally = 1u << 6,  // single-line edits: without it, a full box takes no more characters
    kDefaultButton = 1u << 7,        // buttons
    kGrowsWithDialog = 1u << 8,      // keeps its right and bottom margins as the dialog is resized
};

struct ControlTemplate {
    ControlKind kind;
    const char* name;  // the widget's object name; empty for the labels
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned flags;
};

struct DialogTemplate {
    const char* caption;
    int width, height;  // dialog units
    bool resizable;     // the main window may be resized and minimised; the About box may not
    bool menuBar;       // a menu bar above the controls, which the dialog fills
    std::vector<ControlTemplate> controls;
};

}  // namespace lagwell
