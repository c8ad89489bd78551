// The program's two dialogs: the main window and the About box.
#pragma once

#include "res/dialog_template.h"

namespace lagwell {

extern const DialogTemplate kMainDialog;
extern const DialogTemplate kAboutBox;

}  // namespace lagwell
