// The commands' helper is the tree view's and the grid's own: the window that holds them does
// not make commands with it, so naming its header must not compile.
#include "halvo/qt_commands/widget_commands.h"
