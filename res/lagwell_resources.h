// The program's resources: the main dialog and About box templates, the
// string table and the icon.
#pragma once

// Registers them with the window framework; call once on the window thread
// before the first dialog is created. Calling it again changes nothing.
void RegisterLagwellResources();
