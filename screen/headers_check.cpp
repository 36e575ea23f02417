// Every public header of the toolkit on its own, so each stays
// self-contained.
#include "screen/form.h"
#include "screen/input.h"
#include "screen/renderer.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "screen/ui.h"
#include "screen/widgets.h"
