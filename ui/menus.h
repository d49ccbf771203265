// The menu windows, built once after loading.
#pragma once

void buildMenus();
