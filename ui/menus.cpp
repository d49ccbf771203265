#include "ui/menus.h"
// not built yet
void buildMenus() {}
