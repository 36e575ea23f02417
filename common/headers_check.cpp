// Every public header of the library compiles on its own and together.
#include "common/ansi.h"
#include "common/bulletins.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/fileio.h"
#include "common/filesystem.h"
#include "common/generator.h"
#include "common/records.h"
